// The library's side of the board driver: one open handle, its control codes,
// and the register window it maps.
#pragma once

#include "board_io.h"

#include "kovacore/kovaresult.h"

#include "platform/device.h"

#include <memory>

class KovaDriver {
public:
    // Opens the driver and checks that its interface is the one this library
    // speaks: KOVA_E_NO_DRIVER when it cannot be opened, KOVA_E_DRIVER_VERSION
    // when it answers another version.
    static KovaResult Open(std::unique_ptr<KovaDriver>* driver);
    ~KovaDriver();
    KovaDriver(const KovaDriver&) = delete;
    KovaDriver& operator=(const KovaDriver&) = delete;

    // One control code; true when the driver succeeded.
    bool Control(DWORD code, const void* in = nullptr, DWORD inSize = 0, void* out = nullptr, DWORD outSize = 0,
                 DWORD* returned = nullptr);
    // A code that takes one 32-bit word.
    bool ControlWord(DWORD code, DWORD value) { return Control(code, &value, sizeof value); }

    // Maps the bridge's register window; null when the driver refuses. The
    // window is unmapped when the object goes.
    std::unique_ptr<KovaRegisterWindow> MapRegisters();

private:
    explicit KovaDriver(HANDLE handle) : handle_(handle) {}
    HANDLE handle_;
};
