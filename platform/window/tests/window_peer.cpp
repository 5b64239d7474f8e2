// The other process of the cross-process window tests: one window of class
// KovaPeer that answers the requests of peer_protocol.h. Usage:
//   window_peer REPORT_WINDOW
#include "peer_protocol.h"

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

HWND g_report = 0;

LRESULT PeerProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kEcho:
        return static_cast<LRESULT>(wParam) + lParam;
    case kPing:
        PostMessage(g_report, kPong, wParam, lParam);
        return 0;
    case kAskBack:
        return SendMessage(g_report, kQuestion, wParam, 0) + 1;
    case kHang:
        for (;;)
            pause();
    case kDie:
        _exit(3);
    case kMakeWindows:
        for (WPARAM i = 0; i < wParam; ++i)
            PostMessage(g_report, kHandle, RegisterWindow("KovaPeerExtra", "", PeerProcedure), 0);
        PostMessage(g_report, kHandlesDone, 0, 0);
        return 0;
    case kPostedAsk:
        PostMessage(g_report, kAnswer, static_cast<WPARAM>(SendMessage(g_report, kQuestion, wParam, 0)), 0);
        return 0;
    case WM_CLOSE:
        PostQuitMessage(0);
        return 0;
    default:
        return 0;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // A test that crashes must not leave its peers behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1)
        return 2;
    g_report = static_cast<HWND>(std::strtoul(argv[1], nullptr, 10));
    HWND self = 0;
    self = RegisterWindow(kPeerClass, kPeerTitle, PeerProcedure, [&self] { PostMessage(g_report, kFronted, self, 0); });
    if (!self || !PostMessage(g_report, kReady, self, getpid()))
        return 1;
    return RunMessageLoop();
}
