// The service's socket: each process that opens the device has one
// connection, served on a thread of its own, with one reply per request.
// Only processes of the user who started the service get in (SO_PEERCRED).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "driver_host.h"
#include "kovakernel/machine.h"
#include "service_log.h"

namespace kovasvc {

class Server {
public:
    Server(kovakernel::Machine& machine, DriverHost& host, ServiceLog& log) : machine_(machine), host_(host), log_(log) {}
    // Ends every connection and removes the socket.
    ~Server();

    // Creates the socket at path, mode 0600. A socket left by a service that
    // is gone is replaced; one that a running service answers is not.
    bool listen(const std::string& path, std::string* error);
    // Serves until signal_fd (the service's signals) becomes readable.
    void run(int signal_fd);

private:
    struct Client {
        int fd = -1;
        pid_t pid = 0;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void accept_one();
    void serve(Client& client);
    void reap(bool all);

    kovakernel::Machine& machine_;
    DriverHost& host_;
    ServiceLog& log_;
    std::string path_;
    int listen_fd_ = -1;
    std::mutex clients_mutex_;
    std::list<std::unique_ptr<Client>> clients_;
};

} // namespace kovasvc
