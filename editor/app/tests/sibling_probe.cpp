// A small program in place of KoVideo for the sibling link tests. Started
// with "/335 [n]" it serves the job record the editor named: it attaches
// its window, writes a trim back (in + 1, out - 1), tells the editor with
// KovaLinkUpdateNotify and runs until it is closed. KOVA_PROBE_MODE chooses other parts:
//   exit             ends at once, before attaching;
//   hold-start-lock  takes the start lock and keeps it until killed;
//   hold-board       joins the users, takes the board and gives it back
//                    after KOVA_PROBE_RELEASE_MS (never when absent).
// What it did goes as lines to the file KOVA_PROBE_LOG.
#include "suite/commonmem.h"
#include "suite/siblinglink.h"
#include "kovacore/kovaapi.h"
#include "platform/ownerword.h"
#include "platform/window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace koedit;

namespace {

void Log(const std::string& line)
{
    if (const char* path = std::getenv("KOVA_PROBE_LOG"))
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
}

int ServeJob(CommonMem memory, int argc, char** argv)
{
    std::string args;
    for (int i = 1; i < argc; ++i)
        args += std::string(i > 1 ? " " : "") + argv[i];
    Log("args " + args);
    const int index = static_cast<int>(memory.NextRecordIndex());
    if (index < 0 || index >= kLinkRecordCount)
        return 2;
    const HWND self = RegisterWindow("KoVideo", "KoVideo", [&memory, index](HWND, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_CLOSE) {
            memory.SetRecordState(index, 0);
            Log("closed");
            PostQuitMessage(0);
        } else if (message == WM_COMMAND && LOWORD(static_cast<DWORD>(wParam)) == KovaLinkUpdateNotify) {
            const LinkRecord r = memory.Record(index);
            Log("reread " + std::to_string(r.in) + " " + std::to_string(r.out));
        }
        return LRESULT(0);
    });
    memory.SetRecordState(index, self);
    const LinkRecord r = memory.Record(index);
    Log("attached " + std::to_string(index) + " " + std::to_string(r.in) + " " + std::to_string(r.out) + " " + r.file);
    memory.SetRecordInOut(index, r.in + 1, r.out - 1);
    memory.SetRecordChanged(index, 1);
    PostMessage(r.editor, WM_COMMAND, KovaLinkUpdateNotify, 0);
    return RunMessageLoop();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = std::getenv("KOVA_PROBE_MODE") ? std::getenv("KOVA_PROBE_MODE") : "";
    if (mode == "exit")
        return 3;
    if (!VPOpen(1))
        return 4;
    CommonMem memory(KdvGetCommonMem());
    int code = 0;
    if (mode == "hold-start-lock") {
        if (!OwnerWordClaim(memory.Word(KOVA_START_LOCK_FLAG)))
            return 5;
        Log("held");
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    } else if (mode == "hold-board") {
        memory.AddUser();
        memory.Store(KOVA_BOARD_RELEASED_FLAG, 0);
        Log("holding");
        const char* ms = std::getenv("KOVA_PROBE_RELEASE_MS");
        if (ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
            memory.Store(KOVA_BOARD_RELEASED_FLAG, 1);
            Log("released");
        }
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    } else {
        code = ServeJob(memory, argc, argv);
    }
    VPClose();
    return code;
}
