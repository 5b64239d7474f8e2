// The software DV codec, loaded by name for its installable-driver entry:
// the detailed settings page tells it when the RGB range changes.
#pragma once

#include "platform/module.h"

namespace kovaconf {

class CodecLibrary {
public:
    // Loads "zrsoftdv.dll"; without it (or its DriverProc) the codec is
    // simply not there.
    CodecLibrary();
    ~CodecLibrary();
    CodecLibrary(const CodecLibrary&) = delete;
    CodecLibrary& operator=(const CodecLibrary&) = delete;

    bool Present() const { return driverProc_ != nullptr; }
    // DRV_INSTALL: the codec reads its settings again.
    void NotifyInstall() const;

private:
    using DriverProc = LRESULT (*)(DWORD_PTR, std::uint32_t, UINT, LPARAM, LPARAM);
    HMODULE module_ = nullptr;
    DriverProc driverProc_ = nullptr;
};

} // namespace kovaconf
