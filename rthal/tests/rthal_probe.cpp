// A program that loads rthal as the playback module does, for the tests
// that need a process of their own: each run binds the board anew.
//
// Its report goes to the file named second.
//
//   rthal_probe describe FILE [--hardware-type-after-load N]
//       creates a device, initialises it twice and prints what it is and
//       how it answers;
//   rthal_probe hold FILE
//       takes the board, shows a few still frames, gives the device up and
//       keeps the still on the output until it is killed.
#include "rthal/rthal.h"

#include "platform/module.h"
#include "platform/profile.h"
#include "platform/timer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

template <class F>
F Entry(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(GetProcAddress(module, name));
}

int Describe(HalDevice* device)
{
    const bool kova = device->GetInterface(2) != nullptr;
    std::printf("device=%s\n", kova ? "kova" : "fallback");
    const BoardDescription* description = device->GetBoardDescription();
    std::printf("name=%s\n", description ? description->name : "");
    device->Initialize(0, 48000, 0);
    device->Initialize(0, 48000, 0);
    if (!kova) {
        const int first = device->Enable(0, TRUE);
        const int second = device->Enable(0, TRUE);
        std::printf("enable=%d,%d\n", first, second);
        std::printf("queued=%d\nplayed=%d\n", device->GetQueuedFrames(), device->GetFramesPlayed());
        const BYTE* still = static_cast<const BYTE*>(device->NextFrameBuffer());
        std::printf("still=%d\n", still ? still[0] + still[1] : -1);
    }
    device->Release();
    return 0;
}

int Hold(HalDevice* device)
{
    device->Initialize(0, 48000, 0);
    std::printf("enabled=%d\n", device->Enable(0, TRUE));
    std::fflush(stdout);
    for (int i = 0; i < 10; ++i) {
        device->CommitFrames(TRUE);
        Sleep(10);
    }
    std::printf("disabled=%d\n", device->Enable(0, FALSE));
    std::fflush(stdout);
    for (;;)
        Sleep(100);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || !std::freopen(argv[2], "w", stdout))
        return 2;
    const std::string command = argv[1];
    HMODULE rthal = LoadLibrary("rthal.dll");
    if (!rthal) {
        std::printf("rthal did not load\n");
        return 1;
    }
    if (argc == 5 && std::strcmp(argv[3], "--hardware-type-after-load") == 0)
        WritePrivateProfileString("Premiere", "HardwareType", argv[4], "tirvane.ini");
    const auto create = Entry<HalDevice* (*)(int)>(rthal, "CreateDeviceObject");
    HalDevice* device = create ? create(2) : nullptr;
    if (!device)
        return 1;
    const int code = command == "hold" ? Hold(device) : Describe(device);
    std::fflush(stdout);
    FreeLibrary(rthal);
    return code;
}
