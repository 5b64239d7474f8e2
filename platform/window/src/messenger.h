// Window messages between the user's processes: each process listens on a
// Unix socket of its own in the runtime folder and keeps one connection to
// each process it talks to. Only processes of the same user get through.
#pragma once

#include "thread_queue.h"
#include "window_table.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Messenger {
public:
    // How messages that arrive reach this process's windows (on the
    // messenger's own thread; they must only queue). False: no such window.
    struct Delivery {
        std::function<bool(const MSG&)> post;
        std::function<bool(SentItem)> send;
        std::function<bool(HWND)> bring_to_front;
    };

    // nullptr (last error set) when the socket cannot be made.
    static std::unique_ptr<Messenger> Start(const std::string& runtime_dir, const WindowOwner& self,
                                            Delivery delivery);

    bool Post(const WindowOwner& to, const MSG& msg);
    bool BringToFront(const WindowOwner& to, HWND hwnd);
    // Sends and returns; the answer completes state. *ticket names the send
    // for Abandon.
    bool BeginSend(const WindowOwner& to, const MSG& msg, const std::shared_ptr<SendState>& state,
                   const Deadline& deadline, std::uint64_t* ticket);
    void Abandon(std::uint64_t ticket);

private:
    struct Connection;
    struct Packet;
    struct Pending {
        std::shared_ptr<SendState> state;
        Connection* connection;
    };

    Messenger(std::string runtime_dir, Delivery delivery, int listen_fd, int wake_fd);
    std::shared_ptr<Connection> ConnectTo(const WindowOwner& to);
    bool Write(Connection& connection, const Packet& packet, SteadyClock::time_point deadline);
    void Run();
    void Accept(std::vector<std::shared_ptr<Connection>>& connections);
    // False once the connection has closed.
    bool Receive(const std::shared_ptr<Connection>& connection);
    void Handle(const std::shared_ptr<Connection>& connection, const Packet& packet);
    void Closed(const std::shared_ptr<Connection>& connection);

    const std::string runtime_dir_;
    const Delivery delivery_;
    const int listen_fd_;
    const int wake_fd_;

    std::mutex mutex_;
    std::map<std::uint32_t, std::shared_ptr<Connection>> outgoing_;
    std::map<std::uint64_t, Pending> pending_;
    std::uint64_t next_ticket_ = 1;
    // Connections this process opened, until the messenger's thread takes
    // them into its own list with those others opened to us.
    std::vector<std::shared_ptr<Connection>> added_;
};
