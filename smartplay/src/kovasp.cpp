// The twelve exports of KovaSP over one timeline object of the engine.
#include "kovasp/kovasp.h"

#include "suite/commonmem.h"
#include "kovacore/kovaapi.h"
#include "kovasp/playlist.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "media/enginemessages.h"
#include "media/mltavi.h"
#include "platform/fs.h"
#include "platform/module.h"
#include "platform/window.h"

#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the child's environment as an argument; passing this one gives the player the
// host's own variables.
extern char** environ;

#define KOVASP_EXPORT __attribute__((visibility("default")))

namespace {

// The player's fields of the common memory block.
constexpr std::size_t kPlayerWindow = 4828;
// upbPlay sets this to 1 after a successful spawn. A 0 here while a player window is registered
// makes upbGetCurPos call the host back.
constexpr std::size_t kPlayerStarted = 4832;
// Holds the start frame from upbPlay until it changes; upbGetCurPos returns it as the position.
constexpr std::size_t kPlayerPosition = 4836;
// How long upbStop waits for the player to handle its close.
constexpr UINT kCloseWaitMs = 5000;

// The first character lands in the lowest byte, so 'T','D','V','C' gives 0x43564454. The BYTE
// casts stop a negative char from spreading its sign into the higher bytes.
constexpr DWORD FourCC(char a, char b, char c, char d)
{
    return static_cast<DWORD>(static_cast<BYTE>(a)) | static_cast<DWORD>(static_cast<BYTE>(b)) << 8 |
           static_cast<DWORD>(static_cast<BYTE>(c)) << 16 | static_cast<DWORD>(static_cast<BYTE>(d)) << 24;
}
constexpr DWORD kTDVC = FourCC('T', 'D', 'V', 'C'), ktdvc = FourCC('t', 'd', 'v', 'c'),
                kptdv = FourCC('p', 't', 'd', 'v');

// The state all sessions share: the handle a host passes selects nothing here. memory is bound
// only while deviceOpen is true, but the timeline can outlive the device, since upbStop closes the
// one and keeps the other.
struct Bridge {
    // 0 until upbInitialize has run, and upbOpen refuses every format while it is 0.
    LONG lines = 0;
    bool deviceOpen = false;
    koedit::CommonMem memory{nullptr};
    std::unique_ptr<CMltAvi> timeline;
    // Timeline frame at which the next audio clip starts; audio clips are laid end to end in the
    // order they are added.
    DWORD audioPosition = 0;
    UpbCallback callback = nullptr;
    pid_t player = -1;
};

Bridge& State()
{
    static Bridge bridge;
    return bridge;
}

// Polls every 10 ms, for about waitMs, so that an ended player does not stay a zombie. With 0 it
// checks once without sleeping. A player still running keeps its pid for a later call.
void ReapPlayer(DWORD waitMs)
{
    Bridge& b = State();
    for (DWORD waited = 0; b.player > 0; waited += 10) {
        // WNOHANG gives 0 while the child runs. Its pid (ended) and -1 (nothing to wait for) both
        // finish the wait.
        if (waitpid(b.player, nullptr, WNOHANG) != 0) {
            b.player = -1;
            break;
        }
        if (waited >= waitMs)
            break;
        usleep(10000);
    }
}

// May be called with the device already closed, as when upbClose follows upbStop: VPClose then
// runs only once. Any last read of the common memory must come before this call.
void CloseDevice()
{
    Bridge& b = State();
    if (b.deviceOpen)
        VPClose();
    b.deviceOpen = false;
    b.memory = koedit::CommonMem(nullptr);
}

// The folder of this library, where the player lies beside it.
std::string LibraryFolder()
{
    const std::string path = LibraryFileOf(reinterpret_cast<const void*>(&upbPlay));
    const std::size_t slash = path.find_last_of('/');
    // The slash is kept so that a file name can be appended: "/opt/x/lib.so" gives "/opt/x/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// "kovideo /345" from this library's folder, with an argument vector.
pid_t StartPlayer()
{
    const std::string program = LibraryFolder() + "kovideo";
    // With no folder known the bare name would be looked up in the host's current directory, so it
    // is refused.
    if (program == "kovideo" || access(program.c_str(), X_OK) != 0)
        return -1;
    // argv needs writable character arrays, so both arguments are held in strings that live until
    // the spawn returns.
    std::string arg0 = program, arg1 = "/345";
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting -1, so only 0 means a started child.
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// Both video types go to the Main AV row, audio to Ex Audio row 0 at the running audio position.
// in and out are both included in the clip.
LONG AddClip(CMltAvi& timeline, LONG type, const std::string& path, DWORD in, DWORD out)
{
    Bridge& b = State();
    switch (type) {
    case kUpbVideoMuted:
    case kUpbVideo: {
        // Taken before loading: the old count is the index of the entry about to be appended.
        const LONG index = static_cast<LONG>(timeline.GetRowEntryCount(CMltAvi::kRowMainAV));
        const BOOL added = timeline.LoadMainEntry(path, in, out, FALSE).Ok();
        // A video clip of type 1 plays without its own sound.
        if (added && type == kUpbVideoMuted)
            (void)timeline.SetMainEdgeLevels(index, 0, 0); // the entry just loaded
        return added;
    }
    case kUpbAudio: {
        const BOOL added = timeline.LoadExAudioEntry(0, path, in, out, b.audioPosition).Ok();
        // Both ends count: in 0 and out 47 take 48 frames, so the next clip starts 48 frames
        // later.
        b.audioPosition += out - in + 1;
        return added;
    }
    default: return static_cast<LONG>(in);
    }
}

} // namespace

extern "C" {

KOVASP_EXPORT LONG upbInitialize()
{
    // Must run before upbOpen, which compares the picture height with this value.
    State().lines = KdvGetAdjustment(257) == 1 ? 576 : 480;
    return 1;
}

KOVASP_EXPORT LONG upbGetCapability(UpbCapability* capability)
{
    if (!capability)
        return 0;
    // A zero code asks for the default and is filled in; any other code is left as given and only
    // answered.
    if (capability->fourcc == 0)
        capability->fourcc = kTDVC;
    return capability->fourcc == kTDVC || capability->fourcc == kptdv;
}

KOVASP_EXPORT LONG upbOpen(void*, const BITMAPINFOHEADER* video, const WAVEFORMATEX* audio, LONG)
{
    const LONG lines = State().lines;
    if (!video || (video->biCompression != kTDVC && video->biCompression != ktdvc && video->biCompression != kptdv))
        return 0;
    const LONG width = video->biWidth;
    // Each standard has a common width of 720 and one wide form of its own: 856 at 480 lines, 1024
    // at 576. A negative, top-down height never equals lines and is refused.
    const bool sizeOk = video->biHeight == lines && lines != 0 &&
                        (width == 720 || (lines == 480 && width == 856) || (lines == 576 && width == 1024));
    if (!sizeOk)
        return 0;
    // Sound is optional; when given it must be 16-bit stereo PCM at one of the three rates below.
    if (!audio)
        return 1;
    const DWORD rate = audio->nSamplesPerSec;
    return audio->wFormatTag == 1 && audio->nChannels == 2 && audio->wBitsPerSample == 16 &&
           (rate == 32000 || rate == 44100 || rate == 48000);
}

// The first file opens the device and creates the timeline; later ones reuse both. After upbStop
// only the device has to be opened again.
KOVASP_EXPORT LONG upbAddFile(void*, LONG type, const char* path, LONG in, LONG out)
{
    Bridge& b = State();
    // The list keeps a path's length in one byte: a longer one cannot be played.
    if (!path || std::string_view(path).size() > kovasp::kMaxPathBytes)
        return 0;
    if (!b.deviceOpen) {
        if (!VPOpen(0))
            return 0;
        // Set as soon as VPOpen succeeds, so that CloseDevice pairs it with one VPClose.
        b.deviceOpen = true;
        b.memory = koedit::CommonMem(KdvGetCommonMem());
        BindEngineToDeviceLibrary();
        SelectDvStandard();
        // The engine's failures reach the user as the host's message boxes.
        static MessageBoxReporter engineMessages;
        InstallEngineReporter(&engineMessages);
    }
    if (!b.timeline) {
        b.timeline = std::make_unique<CMltAvi>();
        (void)b.timeline->ClearTimeline(); // a new timeline holds nothing to refuse
        b.audioPosition = 0;
    }
    // The host's out lies one past the last frame, the engine's is the last frame: 48 becomes 47.
    // An out of 0 stays 0 instead of wrapping to the largest DWORD.
    const DWORD last = out != 0 ? static_cast<DWORD>(out - 1) : 0;
    return AddClip(*b.timeline, type, path, static_cast<DWORD>(in), last);
}

// Copies the rows out of the timeline, including the zero levels AddClip gave to muted clips,
// writes them as the play list, and only then empties the timeline.
KOVASP_EXPORT LONG upbPrepare(void*, UpbCallback callback, LONG)
{
    Bridge& b = State();
    b.callback = callback;
    // Without a clip there is no list to hand over.
    if (!b.timeline)
        return 0;
    CMltAvi& t = *b.timeline;
    std::vector<kovasp::MainAvEntry> video;
    for (DWORD i = 0; i < t.GetRowEntryCount(CMltAvi::kRowMainAV); ++i) {
        kovasp::MainAvEntry e;
        t.GetMainEntryInfo(static_cast<LONG>(i), &e.path, &e.in, &e.out);
        t.GetMainEdgeLevels(static_cast<LONG>(i), &e.startLevel, &e.endLevel);
        video.push_back(e);
    }
    std::vector<kovasp::ExAudioEntry> audio;
    for (DWORD i = 0; i < t.GetExAudioCount(0); ++i) {
        kovasp::ExAudioEntry e;
        t.GetExAudioEntryInfo(0, static_cast<LONG>(i), &e.path, &e.in, &e.out, &e.start);
        audio.push_back(e);
    }
    kovasp::WritePlayList(GetTempPath(), kovasp::EncodePlayList(video, audio));
    (void)t.ClearTimeline(); // no capture runs in the host
    return 1;
}

KOVASP_EXPORT LONG upbPlay(void*, LONG startFrame, LONG)
{
    Bridge& b = State();
    if (!b.deviceOpen)
        return 0;
    // Reset before the spawn: a window left from an earlier player would otherwise be taken for
    // the new one by upbGetCurPos and upbStop.
    b.memory.Store(kPlayerWindow, 0);
    b.memory.Store(kPlayerStarted, 0);
    b.memory.Store(kPlayerPosition, static_cast<DWORD>(startFrame));
    // Collects an earlier player that has already ended, before its pid is replaced.
    ReapPlayer(0);
    const pid_t pid = StartPlayer();
    if (pid < 0)
        return 0;
    b.player = pid;
    b.memory.Store(kPlayerStarted, 1);
    return 1;
}

// Gives 0 until a player window stands in the common memory. The callback runs inside this call,
// on the caller's thread, after the position has been read.
KOVASP_EXPORT LONG upbGetCurPos(void* handle)
{
    Bridge& b = State();
    if (!b.deviceOpen || b.memory.Load(kPlayerWindow) == 0)
        return 0;
    const LONG position = static_cast<LONG>(b.memory.Load(kPlayerPosition));
    if (b.memory.Load(kPlayerStarted) == 0 && b.callback)
        b.callback(handle, 1, 1);
    return position;
}

// Returns 1 only when a player window was registered and handled the close in time. The window
// must be read before CloseDevice drops the memory block.
KOVASP_EXPORT LONG upbStop(void*)
{
    Bridge& b = State();
    if (!b.deviceOpen)
        return 0;
    LONG closed = 0;
    if (const HWND window = b.memory.Load(kPlayerWindow)) {
        // A player that hangs does not hold the host: the wait is bounded.
        LRESULT result = 0;
        closed = SendMessageTimeout(window, WM_CLOSE, 0, 0, kCloseWaitMs, &result) != 0;
    }
    // A player that handled the close gets up to 2 seconds to exit. Otherwise one check is made,
    // and the pid is left for upbClose or the next upbPlay.
    ReapPlayer(closed ? 2000 : 0);
    CloseDevice();
    return closed;
}

KOVASP_EXPORT LONG upbUnprepare(void*)
{
    return 1;
}

KOVASP_EXPORT LONG upbClose(void*)
{
    Bridge& b = State();
    if (b.timeline)
        (void)b.timeline->ClearTimeline(); // no capture runs in the host
    // With no timeline left, the next upbAddFile creates one and starts the audio position at 0
    // again.
    b.timeline.reset();
    CloseDevice();
    ReapPlayer(0);
    return 1;
}

KOVASP_EXPORT LONG upbUninitialize()
{
    return 1;
}

KOVASP_EXPORT LONG upbGetLastError(void*)
{
    return 0;
}

// A const at namespace scope has internal linkage by default; extern is what lets the table be
// exported. The entry with ordinal 0 ends it.
extern KOVASP_EXPORT const KovaOrdinalEntry KovaOrdinalTable[] = {
    {1, reinterpret_cast<FARPROC>(&upbAddFile)},     {2, reinterpret_cast<FARPROC>(&upbClose)},
    {3, reinterpret_cast<FARPROC>(&upbGetCapability)}, {4, reinterpret_cast<FARPROC>(&upbGetCurPos)},
    {5, reinterpret_cast<FARPROC>(&upbGetLastError)}, {6, reinterpret_cast<FARPROC>(&upbInitialize)},
    {7, reinterpret_cast<FARPROC>(&upbOpen)},         {8, reinterpret_cast<FARPROC>(&upbPlay)},
    {9, reinterpret_cast<FARPROC>(&upbPrepare)},      {10, reinterpret_cast<FARPROC>(&upbStop)},
    {11, reinterpret_cast<FARPROC>(&upbUninitialize)}, {12, reinterpret_cast<FARPROC>(&upbUnprepare)},
    {0, nullptr},
};

} // extern "C"
