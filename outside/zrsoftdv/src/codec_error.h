// Error texts of the codec layer.
#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace zrsoftdv {

inline std::string av_error_text(const char* what, int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return std::string(what) + ": " + buf;
}

} // namespace zrsoftdv
