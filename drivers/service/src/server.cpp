#include "server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kovadrv/kovaioctl.h"
#include "platform/device_wire.h"

namespace kovasvc {

namespace {

using namespace kova::device;

// A request that needs an open device, on a connection without one.
constexpr std::uint32_t kNotOpen = 6;   // ERROR_INVALID_HANDLE
constexpr std::uint32_t kNoApi = 1;     // ERROR_INVALID_FUNCTION

bool make_address(const std::string& path, sockaddr_un& address)
{
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether a service answers at the socket.
bool answered(const sockaddr_un& address)
{
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

std::uint32_t get_word(const std::vector<std::uint8_t>& bytes, std::size_t index)
{
    const std::uint8_t* p = bytes.data() + 4 * index;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

} // namespace

Server::~Server()
{
    if (listen_fd_ >= 0) {
        ::close(listen_fd_);
        ::unlink(path_.c_str());
    }
    {
        std::lock_guard lock(clients_mutex_);
        for (auto& client : clients_)
            ::shutdown(client->fd, SHUT_RDWR);
    }
    reap(true);
}

bool Server::listen(const std::string& path, std::string* error)
{
    sockaddr_un address{};
    if (!make_address(path, address)) {
        *error = path + ": the path is too long for a socket";
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = path + ": something else is in the socket's place";
            return false;
        }
        if (answered(address)) {
            *error = path + ": another board service is running";
            return false;
        }
        ::unlink(path.c_str());
    }
    listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    const mode_t old_mask = ::umask(0177);
    const bool bound = ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old_mask);
    if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(listen_fd_, 16) != 0) {
        *error = path + ": " + std::strerror(errno);
        if (bound)
            ::unlink(path.c_str());
        ::close(listen_fd_);
        listen_fd_ = -1;
        return false;
    }
    path_ = path;
    return true;
}

void Server::run(int signal_fd)
{
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {signal_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            log_.write(std::string("poll: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents)
            return;
        if (fds[0].revents & POLLIN)
            accept_one();
        reap(false);
    }
}

void Server::accept_one()
{
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        log_.write("refused a connection from user " + std::to_string(peer.uid) + ", process " +
                   std::to_string(peer.pid));
        ::close(fd);
        return;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->pid = peer.pid;
    Client& c = *client;
    std::lock_guard lock(clients_mutex_);
    clients_.push_back(std::move(client));
    c.thread = std::thread([this, &c] { serve(c); });
}

void Server::reap(bool all)
{
    std::list<std::unique_ptr<Client>> finished;
    {
        std::lock_guard lock(clients_mutex_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = clients_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& client : finished) {
        client->thread.join();
        ::close(client->fd);
    }
}

void Server::serve(Client& client)
{
    kovakernel::CallerProcess caller;
    bool opened = false;
    unsigned mappings = 0; // buffer mappings the process holds
    const std::string who = "process " + std::to_string(client.pid);

    Message request;
    bool serving = true;
    while (serving && ReceiveMessage(client.fd, request)) {
        if (request.fd >= 0) {
            // Processes pass no descriptors to the service.
            ::close(request.fd);
            request.fd = -1;
        }
        Message reply;
        switch (request.head) {
        case kOpen: {
            if (!opened) {
                reply.head = host_.open(caller);
                opened = reply.head == 0;
                log_.write(who + (opened ? " opened " : " was refused ") + host_.device_name() +
                           (opened ? "" : " (error " + std::to_string(reply.head) + ")"));
            }
            if (const auto message = machine_.shell().take_message()) {
                const std::string both = message->caption + '\0' + message->text;
                reply.payload.assign(both.begin(), both.end());
            }
            break;
        }
        case kControl: {
            if (!opened) {
                reply.head = kNotOpen;
                break;
            }
            ControlCall call;
            call.code = request.field[0];
            call.input_length = request.field[1];
            call.output_length = request.field[2];
            call.has_input = request.field[3] & kInput;
            call.has_output = request.field[3] & kOutput;
            call.has_byte_count = request.field[3] & kByteCount;
            const std::size_t input_bytes = std::min<std::size_t>(request.field[4], request.payload.size());
            call.input.assign(request.payload.begin(), request.payload.begin() + input_bytes);
            call.output.assign(request.payload.begin() + input_bytes, request.payload.end());

            ControlAnswer answer = host_.control(caller, call);
            if (answer.succeeded && call.code == IOCTL_KOVA_MAP_BUFFER)
                ++mappings;
            if (answer.succeeded && call.code == IOCTL_KOVA_UNMAP_BUFFER && mappings > 0)
                --mappings;
            reply.head = answer.status;
            reply.field[0] = answer.succeeded ? 1 : 0;
            reply.field[1] = answer.byte_count_written ? kByteCountWritten : 0;
            reply.field[2] = answer.byte_count;
            reply.field[3] = static_cast<std::uint32_t>(answer.view.action);
            reply.field[4] = static_cast<std::uint32_t>(answer.view.kind);
            reply.field[5] = answer.view.address;
            reply.payload = std::move(answer.output);
            if (answer.view.action == kovakernel::ViewChange::Action::Map &&
                answer.view.kind == kovakernel::ViewKind::Buffer)
                reply.fd = machine_.memory().buffer()->fd;
            break;
        }
        case kReadRegister:
            if (!opened || caller.view_count(kovakernel::ViewKind::Registers) == 0) {
                reply.head = kNotOpen;
                break;
            }
            reply.field[0] = machine_.board().read_register(request.field[0]);
            break;
        case kWriteRegisters: {
            if (!opened || caller.view_count(kovakernel::ViewKind::Registers) == 0) {
                reply.head = kNotOpen;
                break;
            }
            const std::size_t count =
                std::min<std::size_t>({request.field[0], request.payload.size() / 8, kMaxRegisterWrites});
            for (std::size_t i = 0; i < count; ++i)
                machine_.board().write_register(get_word(request.payload, 2 * i), get_word(request.payload, 2 * i + 1));
            break;
        }
        case kViewMade:
            caller.add_view({static_cast<kovakernel::ViewKind>(request.field[0]), request.field[1], request.field[2]});
            continue;
        case kConfigure:
            reply.head = host_.configure(request.field[0], request.field[1]);
            log_.write(who + ": configuration function " + std::to_string(request.field[0]) + " answered " +
                       std::to_string(reply.head));
            break;
        case kCallApi: {
            ApiCall call;
            call.ax = static_cast<std::uint16_t>(request.field[0]);
            call.bx = static_cast<std::uint16_t>(request.field[1]);
            call.cx = static_cast<std::uint16_t>(request.field[2]);
            call.dx = static_cast<std::uint16_t>(request.field[3]);
            call.buffer = request.payload;
            if (!host_.call_api(call)) {
                reply.head = kNoApi;
                break;
            }
            reply.field[0] = call.ax;
            reply.field[1] = call.dx;
            reply.field[2] = call.carry ? 1 : 0;
            reply.payload = std::move(call.buffer);
            break;
        }
        default:
            log_.write(who + ": unknown request " + std::to_string(request.head) + "; connection closed");
            serving = false;
            continue;
        }
        serving = SendMessage(client.fd, reply);
    }
    if (opened) {
        if (mappings > 0)
            host_.abandoned(caller, mappings);
        host_.close(caller);
        log_.write(who + " closed " + host_.device_name());
    }
    client.done = true;
}

} // namespace kovasvc
