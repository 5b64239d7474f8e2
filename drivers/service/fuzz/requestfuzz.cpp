/*
 * Turns one fuzz input into traffic on a local socket pair and traps when the request reader
 * breaks its contract. Both parts are queued and the writing end is shut down before reading
 * starts, so one thread is enough and the reader meets an end of stream. Descriptor counts taken
 * before and after the run expose leaks.
 */
#include "requestfuzz.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "request.h"

namespace {

// What one sendmsg may carry without blocking on a stream nobody reads yet.
constexpr std::size_t kMaxStream = 64 * 1024;

// Counts directory entries, so the dot entries and the listing's own descriptor are included; they
// cancel out when two counts are compared.
std::size_t open_descriptors()
{
    std::size_t n = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++n;
        closedir(dir);
    }
    return n;
}

// Sends bytes with `count` descriptors of /dev/null riding on them.
void send_part(int socket, const std::uint8_t* bytes, std::size_t size, int count)
{
    if (size == 0)
        return;
    iovec iov{const_cast<std::uint8_t*>(bytes), size};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 3)] = {};
    int fds[3] = {-1, -1, -1};
    for (int i = 0; i < count; ++i)
        fds[i] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    kova::device::AttachDescriptors(msg, control, fds, static_cast<std::size_t>(count));
    [[maybe_unused]] const ssize_t sent = ::sendmsg(socket, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A sent message holds its own references, so closing these copies leaves the queued
    // descriptors usable.
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
}

} // namespace

int FuzzRequestReader(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size - 2 > kMaxStream)
        return 0;
    const std::size_t before = open_descriptors();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    const std::uint8_t* stream = data + 2;
    const std::size_t length = size - 2;
    // The remainder keeps the cut within 0 to length: with 9 stream bytes, data[1] = 25 gives 25 %
    // 10 = 5, so the parts hold 5 and 4 bytes.
    const std::size_t cut = length == 0 ? 0 : data[1] % (length + 1);
    send_part(pair[1], stream, cut, data[0] & 3);
    send_part(pair[1], stream + cut, length - cut, (data[0] >> 2) & 3);
    ::shutdown(pair[1], SHUT_WR);

    kova::device::Message request;
    std::string why;
    while (kovasvc::ReadRequest(pair[0], request, &why) == kovasvc::RequestRead::Request) {
        // A request the service acts on is well formed and carries nothing.
        if (request.fd >= 0 || !kovasvc::RequestFault(request).empty())
            __builtin_trap();
    }
    if (request.fd >= 0)
        __builtin_trap();
    ::close(pair[0]);
    ::close(pair[1]);
    if (open_descriptors() != before)
        __builtin_trap();
    return 0;
}
