// What the test server offers: a counter object behind one interface.
#pragma once

#include "platform/com.h"

inline constexpr CLSID CLSID_TestCounter = {0x1F2E3D4C, 0x5B6A, 0x4978, {0x86, 0x95, 0xA4, 0xB3, 0xC2, 0xD1, 0xE0, 0xF0}};
inline constexpr IID IID_ITestCounter = {0x0A1B2C3D, 0x4E5F, 0x4061, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};

struct ITestCounter : IUnknown {
    virtual LONG Add(LONG amount) = 0;

protected:
    ~ITestCounter() = default;
};

// Exported by the server for the tests' checks.
extern "C" LONG TestServerLiveObjects();
extern "C" LONG TestServerLocks();
