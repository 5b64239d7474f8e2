// The outside host of KovaSP, in our stand-in: it loads the bridge from its
// own folder and makes the twelve upb calls in the order the host makes
// them, writing each call and its result, every play position and the
// callback to standard output.
//
//   kovasp_host [--pal] [--start N] [--wait-ms N] (--clip TYPE PATH IN OUT)...
#include "kovasp/kovasp.h"
#include "platform/module.h"
#include "platform/timer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One --clip group. The out given here is the frame after the last one played: the bridge's test
// passes 0 and 30 and finds 0 to 29 in the play list.
struct Clip {
    LONG type;
    std::string path;
    LONG in, out;
};

struct Options {
    bool pal = false;
    LONG start = 0;
    DWORD waitMs = 30000;
    std::vector<Clip> clips;
};

// Set by Callback and watched by the wait loop in main, which ends once it is true.
bool g_called = false;

LONG Callback(void* handle, LONG code, LONG value)
{
    std::printf("callback %p %ld %ld\n", handle, static_cast<long>(code), static_cast<long>(value));
    g_called = true;
    return 0;
}

// Fails on an unknown option and on one whose values are cut off, and main then prints the usage.
// Numbers go through atol, so text that is not a number counts as 0.
bool Parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--pal")
            o.pal = true;
        else if (a == "--start" && i + 1 < argc)
            o.start = std::atol(argv[++i]);
        else if (a == "--wait-ms" && i + 1 < argc)
            o.waitMs = static_cast<DWORD>(std::atol(argv[++i]));
        else if (a == "--clip" && i + 4 < argc) {
            o.clips.push_back({static_cast<LONG>(std::atol(argv[i + 1])), argv[i + 2], static_cast<LONG>(std::atol(argv[i + 3])),
                               static_cast<LONG>(std::atol(argv[i + 4]))});
            // Steps over the four values; the loop adds the last step. With --clip at index 1 the
            // values are at 2 to 5, i becomes 5, and reading goes on at 6.
            i += 4;
        } else
            return false;
    }
    return true;
}

// A missing export gives a null pointer, which main checks for all twelve together before it makes
// the first call.
template <class F>
F Bind(HMODULE library, const char* name)
{
    return reinterpret_cast<F>(GetProcAddress(library, name));
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: kovasp_host [--pal] [--start N] [--wait-ms N] (--clip TYPE PATH IN OUT)...\n");
        return 2;
    }
    HMODULE library = LoadLibrary("KovaSP");
    if (!library) {
        std::fprintf(stderr, "kovasp_host: %s\n", LoadLibraryFailure().c_str());
        return 1;
    }
    // decltype takes the signature from the header without using the function, so the host needs
    // no link to the bridge and a changed declaration carries over here.
    const auto initialize = Bind<decltype(&upbInitialize)>(library, "upbInitialize");
    const auto capability = Bind<decltype(&upbGetCapability)>(library, "upbGetCapability");
    const auto open = Bind<decltype(&upbOpen)>(library, "upbOpen");
    const auto addFile = Bind<decltype(&upbAddFile)>(library, "upbAddFile");
    const auto prepare = Bind<decltype(&upbPrepare)>(library, "upbPrepare");
    const auto play = Bind<decltype(&upbPlay)>(library, "upbPlay");
    const auto curPos = Bind<decltype(&upbGetCurPos)>(library, "upbGetCurPos");
    const auto stop = Bind<decltype(&upbStop)>(library, "upbStop");
    const auto unprepare = Bind<decltype(&upbUnprepare)>(library, "upbUnprepare");
    const auto close = Bind<decltype(&upbClose)>(library, "upbClose");
    const auto uninitialize = Bind<decltype(&upbUninitialize)>(library, "upbUninitialize");
    const auto lastError = Bind<decltype(&upbGetLastError)>(library, "upbGetLastError");
    if (!initialize || !capability || !open || !addFile || !prepare || !play || !curPos || !stop || !unprepare ||
        !close || !uninitialize || !lastError) {
        std::fprintf(stderr, "kovasp_host: an upb export is missing\n");
        return 1;
    }
    // The address of this local serves as the handle: a non-null value that stays valid until main
    // returns, which covers the upbGetLastError call after the close.
    int handleStorage = 0;
    void* handle = &handleStorage;
    const LONG lines = initialize();
    std::printf("upbInitialize %ld\n", static_cast<long>(lines));
    UpbCapability cap{};
    cap.size = sizeof cap;
    std::printf("upbGetCapability %ld\n", static_cast<long>(capability(&cap)));
    BITMAPINFOHEADER video{};
    video.biSize = sizeof video;
    video.biWidth = 720;
    video.biHeight = o.pal ? 576 : 480;
    video.biPlanes = 1;
    video.biBitCount = 24;
    // The format comes from the capability call, so that call has to precede upbOpen.
    video.biCompression = cap.fourcc;
    // PCM, two channels of 16 bits at 48000 Hz: a block is 2 * 2 = 4 bytes, and 48000 * 4 = 192000
    // bytes pass per second.
    WAVEFORMATEX audio{1, 2, 48000, 192000, 4, 16, 0};
    std::printf("upbOpen %ld\n", static_cast<long>(open(handle, &video, &audio, 0)));
    // A refused clip is printed and the run goes on. Results of the upb calls do not change the
    // exit code, so a reader has to judge them from the transcript.
    for (const Clip& c : o.clips)
        std::printf("upbAddFile %ld\n", static_cast<long>(addFile(handle, c.type, c.path.c_str(), c.in, c.out)));
    std::printf("upbPrepare %ld\n", static_cast<long>(prepare(handle, &Callback, 0)));
    const LONG playing = play(handle, o.start, 0);
    std::printf("upbPlay %ld\n", static_cast<long>(playing));
    // Output to a pipe is buffered, so the call results are pushed out before a wait that may last
    // as long as waitMs.
    std::fflush(stdout);
    // Positions while the player plays, until the callback says it ended.
    LONG last = -1;
    const DWORD start = GetTickCount();
    // A refused play skips the wait but not the closing calls. The unsigned difference stays right
    // when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    while (playing && !g_called && GetTickCount() - start < o.waitMs) {
        const LONG position = curPos(handle);
        // Prints a position when it differs from the last one seen. Starting from -1 lets position
        // 0 be printed too. Positions that come and go between two polls are not seen.
        if (position != last)
            std::printf("position %ld\n", static_cast<long>(last = position));
        Sleep(5);
    }
    // The closing calls undo the opening ones in reverse order, and they run as well when the wait
    // timed out with the player still busy.
    std::printf("upbStop %ld\n", static_cast<long>(stop(handle)));
    std::printf("upbUnprepare %ld\n", static_cast<long>(unprepare(handle)));
    std::printf("upbClose %ld\n", static_cast<long>(close(handle)));
    std::printf("upbUninitialize %ld\n", static_cast<long>(uninitialize()));
    std::printf("upbGetLastError %ld\n", static_cast<long>(lastError(handle)));
    FreeLibrary(library);
    return 0;
}
