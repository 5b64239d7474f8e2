/*
 * Carries window messages between the processes of one user over Unix sequenced-packet sockets,
 * with one listening socket per process and one fixed-size packet per message. Posts and sends
 * find or open a connection to the target process and write to it on the caller's thread, while a
 * single background thread does the reading and hands what arrives to the delivery callbacks. A
 * send leaves an entry under its ticket, which the reply, the loss of the connection or Abandon
 * removes. mutex_ guards those entries, the cached outgoing connections and the list of new ones
 * the thread has yet to watch.
 */
#include "messenger.h"

#include "platform/lasterror.h"
#include "platform/sharedlock.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A peer that has not taken a message within this time is hung or stopped:
// the post fails rather than block the caller.
constexpr auto kWriteLimit = std::chrono::seconds(2);

// Four 32-bit and three 64-bit fields: 4 * 4 + 3 * 8 = 40. Receive drops a connection that
// delivers any other size, so this must change together with Encode and Decode.
constexpr std::size_t kPacketBytes = 40;

// Lowest byte first, whatever the host's order: 0x01020304 is stored as 04 03 02 01.
void put32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void put64(unsigned char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get32(const unsigned char* p)
{
    std::uint32_t v = 0;
    // Starts at the highest byte, which put32 stored last, so each shift makes room for the next
    // lower one.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::uint64_t get64(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The kernel fills these in for the other end of the socket, so they do not depend on anything the
// peer writes.
bool peer_credentials(int fd, struct ucred* cred)
{
    socklen_t len = sizeof *cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, cred, &len) == 0 && len == sizeof *cred;
}

// Each process listens at its id's name; one that ends leaves its socket
// behind for the next holder of the id to replace.
std::string socket_path(const std::string& runtime_dir, std::uint32_t pid)
{
    return runtime_dir + "/w" + std::to_string(pid) + ".sock";
}

// False when the path and its terminating zero do not fit: with the 108 bytes Linux gives
// sun_path, 107 characters is the longest that passes.
bool fill_address(const std::string& path, struct sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

// Shared by the reading thread, the outgoing cache and replies still to be written; the descriptor
// closes when the last of them lets go, so its number cannot be reused under a writer.
struct Messenger::Connection {
    Connection(int fd, const WindowOwner& peer) : fd(fd), peer(peer) {}
    ~Connection() { close(fd); }

    const int fd;
    const WindowOwner peer;
    std::mutex write_mutex;
    // Set by the reading thread in Closed; ConnectTo then opens a new connection instead of
    // returning this one.
    std::atomic<bool> closed{false};
};

// One message on the wire, 40 bytes little-endian:
// kind, window, message, status (of a reply: 1 delivered), wParam,
// lParam (of a reply: the result), ticket (pairs a send with its reply).
struct Messenger::Packet {
    // These numbers go over the wire, so both processes must agree on them; Handle ignores a kind
    // it does not know.
    enum Kind : std::uint32_t { kPost = 1, kSend = 2, kReply = 3, kFront = 4 };

    std::uint32_t kind = 0;
    std::uint32_t hwnd = 0;
    std::uint32_t message = 0;
    std::uint32_t status = 0;
    std::uint64_t wparam = 0;
    std::uint64_t lparam = 0;
    std::uint64_t ticket = 0;

    // Leaves status and ticket 0; BeginSend fills in the ticket afterwards.
    static Packet FromMessage(Kind kind, const MSG& msg)
    {
        Packet p;
        p.kind = kind;
        p.hwnd = msg.hwnd;
        p.message = msg.message;
        p.wparam = msg.wParam;
        p.lparam = static_cast<std::uint64_t>(msg.lParam);
        return p;
    }
    MSG Message() const
    {
        return MSG{hwnd, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)};
    }
    void Encode(unsigned char* b) const
    {
        put32(b, kind);
        put32(b + 4, hwnd);
        put32(b + 8, message);
        put32(b + 12, status);
        put64(b + 16, wparam);
        put64(b + 24, lparam);
        put64(b + 32, ticket);
    }
    static Packet Decode(const unsigned char* b)
    {
        Packet p;
        p.kind = get32(b);
        p.hwnd = get32(b + 4);
        p.message = get32(b + 8);
        p.status = get32(b + 12);
        p.wparam = get64(b + 16);
        p.lparam = get64(b + 24);
        p.ticket = get64(b + 32);
        return p;
    }
};

// Returns null with the last error set when the socket cannot be set up.
std::unique_ptr<Messenger> Messenger::Start(const std::string& runtime_dir, const WindowOwner& self,
                                            Delivery delivery)
{
    std::string path = socket_path(runtime_dir, self.pid);
    struct sockaddr_un addr;
    if (!fill_address(path, &addr)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    unlink(path.c_str());
    int wake_fd = -1;
    // The mode is set before listen, so nobody can connect while the file still has its default
    // permissions. eventfd comes last in the chain: on any failure here only fd is open and needs
    // closing.
    if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
        listen(fd, SOMAXCONN) != 0 || (wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    std::unique_ptr<Messenger> messenger(new Messenger(runtime_dir, std::move(delivery), fd, wake_fd));
    // The messenger lives as long as the process; so does its thread.
    std::thread(&Messenger::Run, messenger.get()).detach();
    return messenger;
}

Messenger::Messenger(std::string runtime_dir, Delivery delivery, int listen_fd, int wake_fd)
    : runtime_dir_(std::move(runtime_dir)), delivery_(std::move(delivery)), listen_fd_(listen_fd), wake_fd_(wake_fd)
{
}

// Returns the cached connection or makes a new one; null when the process cannot be reached. The
// mutex is released during connect, which may block, so the cache has to be checked again
// afterwards.
std::shared_ptr<Messenger::Connection> Messenger::ConnectTo(const WindowOwner& to)
{
    {
        std::lock_guard lock(mutex_);
        auto it = outgoing_.find(to.pid);
        // The process id alone is not enough: the owner also carries the start time, so a later
        // process with the same id does not get the old connection.
        if (it != outgoing_.end() && it->second->peer == to && !it->second->closed)
            return it->second;
    }
    struct sockaddr_un addr;
    if (!fill_address(socket_path(runtime_dir_, to.pid), &addr))
        return nullptr;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    // Bounds the wait for a peer whose backlog is full.
    struct timeval limit {};
    limit.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kWriteLimit).count();
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    struct ucred cred {};
    if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 || !peer_credentials(fd, &cred) ||
        cred.uid != getuid() || static_cast<std::uint32_t>(cred.pid) != to.pid) {
        close(fd);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>(fd, to);
    {
        std::lock_guard lock(mutex_);
        auto& cached = outgoing_[to.pid];
        if (cached && cached->peer == to && !cached->closed)
            return cached; // another thread connected meanwhile; ours goes unused
        cached = connection;
        // Replies come back on this same connection, so the reading thread must watch it too. The
        // entry is added before the wake-up is written, so the thread finds it when it wakes.
        added_.push_back(connection);
    }
    std::uint64_t one = 1;
    (void)!write(wake_fd_, &one, sizeof one);
    return connection;
}

bool Messenger::Write(Connection& connection, const Packet& packet, SteadyClock::time_point deadline)
{
    unsigned char bytes[kPacketBytes];
    packet.Encode(bytes);
    std::lock_guard lock(connection.write_mutex);
    for (;;) {
        // A sequenced packet goes out whole or not at all, so there is no partial write to resume.
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the process.
        ssize_t n = send(connection.fd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(sizeof bytes))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0)
            return false;
        struct pollfd pfd {connection.fd, POLLOUT, 0};
        // The result does not matter: after room, a timeout or an interruption the loop tries send
        // again and works out the time left afresh.
        poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 60000)));
    }
}

// True means the packet was handed to the socket, not that the window exists: a post gets no
// reply.
bool Messenger::Post(const WindowOwner& to, const MSG& msg)
{
    auto connection = ConnectTo(to);
    return connection && Write(*connection, Packet::FromMessage(Packet::kPost, msg), SteadyClock::now() + kWriteLimit);
}

bool Messenger::BringToFront(const WindowOwner& to, HWND hwnd)
{
    auto connection = ConnectTo(to);
    return connection &&
           Write(*connection, Packet::FromMessage(Packet::kFront, MSG{hwnd, 0, 0, 0}), SteadyClock::now() + kWriteLimit);
}

bool Messenger::BeginSend(const WindowOwner& to, const MSG& msg, const std::shared_ptr<SendState>& state,
                          const Deadline& deadline, std::uint64_t* ticket)
{
    auto connection = ConnectTo(to);
    if (!connection)
        return false;
    Packet packet = Packet::FromMessage(Packet::kSend, msg);
    {
        std::lock_guard lock(mutex_);
        packet.ticket = next_ticket_++;
        // Registered before the write, because the reply can reach the other thread before Write
        // returns; Handle would drop it if the ticket were unknown.
        pending_[packet.ticket] = Pending{state, connection.get()};
    }
    auto write_deadline = SteadyClock::now() + kWriteLimit;
    // The earlier limit wins: a send with 500 ms left gives up writing after 500 ms, one with 10 s
    // or no deadline after 2 s.
    if (deadline && *deadline < write_deadline)
        write_deadline = *deadline;
    if (!Write(*connection, packet, write_deadline)) {
        Abandon(packet.ticket);
        return false;
    }
    *ticket = packet.ticket;
    return true;
}

// Once the ticket is gone, a late reply finds no entry and is ignored.
void Messenger::Abandon(std::uint64_t ticket)
{
    std::lock_guard lock(mutex_);
    pending_.erase(ticket);
}

void Messenger::Run()
{
    std::vector<std::shared_ptr<Connection>> connections;
    std::vector<struct pollfd> fds;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            connections.insert(connections.end(), added_.begin(), added_.end());
            added_.clear();
        }
        fds.assign({{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}});
        for (const auto& c : connections)
            fds.push_back({c->fd, POLLIN, 0});
        // Waits without limit. A wake-up written before this call is not lost, since the eventfd
        // stays readable until it is read.
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[1].revents) {
            // Reading resets the counter to 0; otherwise poll would return at once on every pass.
            std::uint64_t count;
            (void)!read(wake_fd_, &count, sizeof count);
        }
        if (fds[0].revents & POLLIN)
            Accept(connections);
        // fds[i] belongs to connections[i - 2]. A connection accepted in this pass lies past the
        // end of fds: with 3 watched and 1 new, i runs from 2 to 4 and the new one waits for the
        // next pass.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            auto& connection = connections[i - 2];
            if (fds[i].revents && !Receive(connection)) {
                Closed(connection);
                // Only emptied here, so that the remaining indexes still match; the empty entries
                // are erased after the loop.
                connection.reset();
            }
        }
        std::erase(connections, nullptr);
    }
}

void Messenger::Accept(std::vector<std::shared_ptr<Connection>>& connections)
{
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    struct ucred cred {};
    if (!peer_credentials(fd, &cred) || cred.uid != getuid()) {
        close(fd);
        return;
    }
    auto pid = static_cast<std::uint32_t>(cred.pid);
    connections.push_back(std::make_shared<Connection>(fd, WindowOwner{pid, ProcessStartTime(pid)}));
}

// Handles queued packets until none is left, then returns true; false tells Run to drop the
// connection. Packets that arrived before the peer hung up are still handled first.
bool Messenger::Receive(const std::shared_ptr<Connection>& connection)
{
    for (;;) {
        // One byte more than a packet, so that a longer one shows.
        unsigned char bytes[kPacketBytes + 1];
        ssize_t n = recv(connection->fd, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(kPacketBytes)) {
            Handle(connection, Packet::Decode(bytes));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // End of the connection, an error, or a packet that is not ours.
        return false;
    }
}

// Runs on the reading thread, so a delivery callback that blocks holds up every connection.
void Messenger::Handle(const std::shared_ptr<Connection>& connection, const Packet& packet)
{
    switch (packet.kind) {
    case Packet::kPost:
        delivery_.post(packet.Message());
        break;
    case Packet::kFront:
        delivery_.bring_to_front(packet.hwnd);
        break;
    case Packet::kSend: {
        // Holds the connection, so the answer can be given later and from another thread, even
        // after Run has dropped it; the ticket is returned unchanged for the sender to match.
        auto reply = [this, connection, ticket = packet.ticket](bool delivered, LRESULT result) {
            Packet answer;
            answer.kind = Packet::kReply;
            answer.status = delivered ? 1 : 0;
            answer.lparam = static_cast<std::uint64_t>(result);
            answer.ticket = ticket;
            Write(*connection, answer, SteadyClock::now() + kWriteLimit);
        };
        SentItem item;
        item.msg = packet.Message();
        item.reply = reply;
        // Answers a refused message at once, so that the sender does not wait for a reply that
        // would never come.
        if (!delivery_.send(std::move(item)))
            reply(false, 0);
        break;
    }
    case Packet::kReply: {
        std::shared_ptr<SendState> state;
        {
            std::lock_guard lock(mutex_);
            auto it = pending_.find(packet.ticket);
            // A reply counts only on the connection its send went out on. The entry is removed
            // under the lock, so a ticket completes at most once.
            if (it == pending_.end() || it->second.connection != connection.get())
                break;
            state = std::move(it->second.state);
            pending_.erase(it);
        }
        state->Complete(packet.status != 0, static_cast<LRESULT>(packet.lparam));
        break;
    }
    default:
        break;
    }
}

// Fails the sends still waiting on this connection, so their callers stop waiting. The states are
// collected under the mutex but completed after it is released.
void Messenger::Closed(const std::shared_ptr<Connection>& connection)
{
    connection->closed = true;
    std::vector<std::shared_ptr<SendState>> orphans;
    {
        std::lock_guard lock(mutex_);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second.connection == connection.get()) {
                orphans.push_back(std::move(it->second.state));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
        auto cached = outgoing_.find(connection->peer.pid);
        // The cache may already hold a newer connection to this process id, or this one may have
        // been accepted rather than opened here; in both cases the cached entry stays.
        if (cached != outgoing_.end() && cached->second == connection)
            outgoing_.erase(cached);
    }
    // The peer ended (or broke the protocol) before answering.
    for (auto& state : orphans)
        state->Complete(false, 0);
}
