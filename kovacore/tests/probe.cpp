// A second process for the library's tests: attaches to the shared section
// (and opens the device) the way another program would.
//
//   probe hold-lock READY         take the global lock, create READY, wait to be killed
//   probe attach OUT              write "processes boardType dvFormat" to OUT and detach
//   probe open MODE STANDARD OUT [GO]
//                                 open a device, write "result openCount" (result in hex)
//                                 to OUT; once the file GO exists close it and write the
//                                 close's result to OUT.closed
//   probe avc COUNT OUT           VPOpen, then COUNT AV/C transactions, unit and medium
//                                 information in turn; write "ok" or the first failure to OUT
//   probe window OUT GO           make a window, write its handle to OUT, count the timer
//                                 notifications it gets into OUT.count until GO exists
//   probe callback OUT GO         the same after VPOpen, with the window made the callback
//                                 window
#include "adjustments.h"
#include "shared_state.h"

#include "kovacore/kovaapi.h"
#include "kovacore/kovacore.h"

#include "platform/lasterror.h"
#include "platform/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

bool WriteFile(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    std::fputs(text.c_str(), f);
    return std::fclose(f) == 0;
}

std::string Hex(KovaResult result)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(result));
    return text;
}

bool WaitForFile(const std::string& path)
{
    struct stat st {};
    for (int i = 0; i < 12000 && stat(path.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return stat(path.c_str(), &st) == 0;
}

int OpenDevice(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const auto mode = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 0));
    const auto standard = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0));
    const std::string out = argv[4];
    IKovaDevice* device = nullptr;
    const KovaResult created = KOVACOMCreateObject(reinterpret_cast<void**>(&device), 0);
    if (FAILED(created))
        return WriteFile(out, Hex(created)) ? 0 : 4;
    const KovaResult opened = device->Open(mode, standard, 0, 1);
    if (!WriteFile(out, Hex(opened) + " " + std::to_string(device->GetOpenCount())))
        return 4;
    if (argc > 5 && !WaitForFile(argv[5]))
        return 5;
    const KovaResult closed = device->Close(mode);
    device->Release();
    KovaProcessDetach();
    return WriteFile(out + ".closed", Hex(closed)) ? 0 : 4;
}

// The deck's answers on the board model.
constexpr DWORD kCompanyId = 0x4B4F56;
constexpr BYTE kMediumType = 0x31;

int Transactions(int argc, char** argv)
{
    if (argc < 4 || !VPOpen(0))
        return 3;
    const long count = std::strtol(argv[2], nullptr, 10);
    std::string report = "ok";
    for (long i = 0; i < count && report == "ok"; ++i) {
        bool good;
        if (i % 2 == 0) {
            DWORD company = 0, type = 0, unit = 9, length = 0;
            good = ZELGetUnitInfo(nullptr, 0, 100, &company, 4, &type, &unit, nullptr, &length) && company == kCompanyId
                   && type == 4 && unit == 0;
        } else {
            BYTE type = 0, detail = 0;
            good = ZELGetMediumInfo(nullptr, 0, 100, &type, &detail) && type == kMediumType;
        }
        if (!good)
            report = "fail " + std::to_string(i) + " " + Hex(static_cast<KovaResult>(GetLastError()));
    }
    VPClose();
    return WriteFile(argv[3], report) ? 0 : 4;
}

int CountNotifications(int argc, char** argv, bool callback)
{
    if (argc < 4 || (callback && !VPOpen(0)))
        return 3;
    const std::string countFile = std::string(argv[2]) + ".count";
    int notifications = 0;
    const HWND window = RegisterWindow("KovaProbe", "probe", [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_COMMAND && wParam == 0x7FFF)
            WriteFile(countFile, std::to_string(++notifications));
        return 0;
    });
    if (!window)
        return 3;
    if (callback)
        SetCallbackWindowHandle(window);
    if (!WriteFile(argv[2], std::to_string(window)))
        return 4;
    struct stat st {};
    for (int i = 0; i < 12000 && stat(argv[3], &st) != 0; ++i) {
        MSG msg{};
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (callback)
        VPClose();
    DestroyWindow(window);
    return 0;
}

[[noreturn]] void WaitForever()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string command = argv[1];
    if (command == "open")
        return OpenDevice(argc, argv);
    if (command == "avc")
        return Transactions(argc, argv);
    if (command == "window" || command == "callback")
        return CountNotifications(argc, argv, command == "callback");
    KovaProcess* process = KovaAttachedProcess();
    if (!process)
        return 3;
    KovaSharedSection& shared = process->Shared();

    if (command == "hold-lock") {
        if (!KovaLockAcquire(shared) || !WriteFile(argv[2], "locked"))
            return 4;
        WaitForever();
    }
    if (command == "attach") {
        std::int32_t format = 0;
        process->Settings().Get(264, &format);
        const std::string text = std::to_string(KovaWord(shared.processCount).load()) + " "
                                 + std::to_string(shared.boardType) + " " + std::to_string(format);
        KovaProcessDetach();
        return WriteFile(argv[2], text) ? 0 : 4;
    }
    return 2;
}
