/*
 * Holds the codec's module for the object's lifetime; module and entry point are either both set
 * or both null.
 */
#include "codec_library.h"

namespace kovaconf {

namespace {

constexpr UINT DRV_INSTALL = 9;

} // namespace

CodecLibrary::CodecLibrary() : module_(LoadLibrary("zrsoftdv.dll"))
{
    if (!module_)
        return;
    driverProc_ = reinterpret_cast<DriverProc>(GetProcAddress(module_, "DriverProc"));
    if (!driverProc_) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
}

CodecLibrary::~CodecLibrary()
{
    if (module_)
        FreeLibrary(module_);
}

// The pointer is not checked here, so call this only when Present() is true.
void CodecLibrary::NotifyInstall() const { driverProc_(0, 0, DRV_INSTALL, 0, 0); }

} // namespace kovaconf
