// The flat entries the system links: one decoder and one encoder per thread.
#include "platform/lasterror.h"
#include "zrsoftdv.h"

namespace {

// Decodes and encodes DV frames through C functions that wrap the C++ codec classes. A null format
// is refused before the thread's codec object is built; failures also set the thread's last error.
// The two entries report differently: decoding returns the Result value, with 0 for success, while
// encoding returns 1 for success and 0 for failure.
constexpr UINT DRV_LOAD = 1;
constexpr UINT DRV_FREE = 6;
constexpr UINT DRV_INSTALL = 9;
constexpr LRESULT DRV_OK = 1;

void set_last_error(zrsoftdv::Result r)
{
    // Results not named here, such as BadFormat and BadArgument, end up as
    // ERROR_INVALID_PARAMETER.
    SetLastError(r == zrsoftdv::Result::BadFrame || r == zrsoftdv::Result::CodecError ? ERROR_INVALID_DATA
                 : r == zrsoftdv::Result::OutOfMemory                                  ? ERROR_NOT_ENOUGH_MEMORY
                                                                                       : ERROR_INVALID_PARAMETER);
}

} // namespace

extern "C" int SoftCodecDecodeDV(const BYTE* frame, const BITMAPINFOHEADER* format, void* pixels)
{
    if (!format) {
        set_last_error(zrsoftdv::Result::BadArgument);
        return static_cast<int>(zrsoftdv::Result::BadArgument);
    }
    // Built on a thread's first decode and kept for its later ones, so threads share no decoder
    // state.
    thread_local zrsoftdv::DvDecoder decoder;
    const zrsoftdv::Result r = decoder.decode(frame, 0, *format, pixels);
    if (r != zrsoftdv::Result::Ok)
        set_last_error(r);
    return static_cast<int>(r);
}

extern "C" int SoftCodecEncodeDV(const BITMAPINFOHEADER* format, const void* pixels, BYTE* frame)
{
    if (!format) {
        set_last_error(zrsoftdv::Result::BadArgument);
        return 0;
    }
    thread_local zrsoftdv::DvEncoder encoder;
    const zrsoftdv::Result r = encoder.encode(*format, pixels, frame, 0);
    if (r != zrsoftdv::Result::Ok) {
        set_last_error(r);
        return 0;
    }
    return 1;
}

extern "C" LRESULT DriverProc(DWORD_PTR, HDRVR, UINT message, LPARAM, LPARAM)
{
    // The codec keeps no driver state: the standard messages succeed.
    return (message >= DRV_LOAD && message <= DRV_FREE) || message == DRV_INSTALL ? DRV_OK : 0;
}
