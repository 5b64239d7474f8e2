/*
 * Opens a Unix stream socket by path and hands the descriptor over, or closes it at once when only
 * an answer is wanted.
 */
#include "platform/localsocket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

int ConnectLocalSocket(const std::string& path)
{
    sockaddr_un address{};
    // The terminating zero needs room too, so a path exactly as long as sun_path is refused.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

bool LocalSocketAnswers(const std::string& path)
{
    const int s = ConnectLocalSocket(path);
    if (s < 0)
        return false;
    ::close(s);
    return true;
}
