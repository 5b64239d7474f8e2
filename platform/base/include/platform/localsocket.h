// Connecting to a Unix stream socket by its path: how the device library, the
// board service and the tests reach a service's socket.
#pragma once

#include <string>

// A connected descriptor (close-on-exec) the caller owns, or -1 when the path
// is too long for a socket or nothing listens there.
int ConnectLocalSocket(const std::string& path);

// Whether something accepts a connection at the path now.
bool LocalSocketAnswers(const std::string& path);
