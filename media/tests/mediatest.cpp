/*
 * Gives the media tests an engine without hardware, together with helpers that make tapes, run
 * programs, pump messages and compare pictures and sound. The engine reaches the fake board
 * through a device link of small functions, so what a test writes into Board() is what the engine
 * reads on its next call. ResetEngine runs before each test and puts globals, settings, board and
 * link back to one starting state. Jobs report by window message, so waiting for them means
 * dispatching messages on the waiting thread.
 */
#include "mediatest.h"

#include "media/avithread.h"
#include "media/devicelink.h"
#include "media/dvaudio.h"
#include "media/dvclip.h"
#include "media/dvglobals.h"
#include "platform/window.h"
#include "sim/tape.h"
#include "zrsoftdv.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mediatest {

FakeBoard& Board()
{
    static FakeBoard board;
    return board;
}

namespace {

void Install()
{
    EngineDeviceLink link;
    // Each function asks Board() anew and holds no pointer into it, so later changes and even a
    // replaced board are seen. An adjustment that was not set reads as 0.
    link.KdvGetAdjustment = [](DWORD id) -> DWORD {
        const auto it = Board().adjustments.find(id);
        return it == Board().adjustments.end() ? 0 : it->second;
    };
    link.GetCordaxAddress = []() -> BYTE* { return Board().infoBlock.data(); };
    link.ZELGetMonitoredFrame = []() -> DWORD { return Board().monitoredFrame; };
    link.ZELGetMonitoredFrameAddr = [](DWORD n) -> BYTE* {
        // A frame number past the ring's end gives null instead of an address outside it.
        return n < Board().ring.size() ? Board().ring[n].data() : nullptr;
    };
    SetEngineDeviceLink(link);
}

} // namespace

void UseStandard(bool pal, DWORD dvFormat)
{
    // The adjustments have to be in place before SelectDvStandard, which takes the geometry and
    // the audio lock from them.
    Board().adjustments[257] = pal ? 1 : 0;
    Board().adjustments[264] = dvFormat;
    SelectDvStandard();
    InitDv12BitAudioTables();
    BuildAviHeader();
}

// Rewrites an NTSC tape in place so that only frames from `from` up to but not including `to` keep
// their sound. Returns an empty string on success, else the reason; frames before a failure stay
// rewritten.
std::string SilenceTapeOutside(const std::string& path, long from, long to)
{
    std::string error;
    auto tape = sim::TapeFile::open(path, &error);
    if (!tape)
        return error;
    std::vector<std::uint8_t> frame(tape->frame_size());
    const std::vector<std::int16_t> silence(2 * kMaxFrameSamples, 0);
    for (std::int64_t n = 0; n < tape->frame_count(); ++n) {
        if (n >= from && n < to)
            continue;
        // NTSC sample counts vary by frame, so the count belongs to frame n; the silence buffer is
        // large enough for the longest.
        const int count = sim::dv_audio_samples_in_frame(sim::VideoStandard::NTSC, 48000, n);
        if (!tape->read_frame(n, frame.data()) ||
            !sim::write_audio(frame.data(), sim::VideoStandard::NTSC, 48000, silence.data(), count) ||
            !tape->write_frame(n, frame.data()))
            return "frame " + std::to_string(n) + " could not be rewritten";
    }
    return {};
}

std::string MakeTape(const std::string& path, bool pal, double seconds, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"--standard", pal ? "pal" : "ntsc", "--seconds", std::to_string(seconds), "--out",
                                     path};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(kova::test::MakeDvTape(args), 0) << "mkdvtape failed";
    return path;
}

std::vector<BYTE> ReadFile(const std::string& path)
{
    // Whole tapes come through here: one read of the file's size, not a byte
    // at a time (which cost the capture tests a fifth of their time).
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    // The file was opened at its end, so the position is its size; the read needs the seek back to
    // the start.
    std::vector<BYTE> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Cuts the buffer to what was really read, should the file yield less than its size.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

std::vector<Frame> ReadFrames(const std::string& path, std::size_t frameSize)
{
    // Read straight into each frame: a copy out of a whole-file buffer moves
    // every byte through the sanitizer's slow memmove.
    std::ifstream in(path, std::ios::binary);
    std::vector<Frame> frames;
    for (;;) {
        Frame frame(frameSize);
        // A last piece shorter than a frame fails the read and is dropped.
        if (!in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frameSize)))
            return frames;
        frames.push_back(std::move(frame));
    }
}

int Run(const std::string& program, const std::vector<std::string>& args, std::string* output)
{
    std::vector<char*> argv;
    // The argument list holds pointers into `program` and `args`, which outlive the call, and must
    // end with a null pointer.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output goes into the pipe; error output stays with the test's own.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go first: while it is open, the read loop below never sees the
    // end of the output.
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    ssize_t got;
    // The output is drained before the wait. A program that fills the pipe would otherwise block
    // on writing while the parent waits for its exit.
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    if (rc != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (output)
        *output = out;
    // A program ended by a signal gives 128 plus its number, so signal 9 gives 137; -1 means that
    // it could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void DispatchMessages()
{
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

// Dispatches before each look at the condition, because conditions are often set by window
// procedures that run only inside the dispatch.
bool WaitDispatching(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return kova::test::WaitUntil(
        [&] {
            DispatchMessages();
            return condition();
        },
        timeout);
}

void Turnstile::Pass(std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> hold(lock_);
    // Each caller takes the next number and waits until as many releases have been given, so the
    // third pass needs three. Releases given ahead count too. When the bound runs out the caller
    // goes on regardless, so a test cannot hang here.
    const int pass = ++reached_;
    released_.wait_for(hold, bound, [&] { return releases_ >= pass; });
}

int Turnstile::Reached()
{
    std::lock_guard<std::mutex> hold(lock_);
    return reached_;
}

void Turnstile::Release()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++releases_;
    }
    released_.notify_all();
}

HWND RecordCommands(const char* className, std::vector<WPARAM>& commands)
{
    // The window keeps a reference to `commands`, so the vector has to outlive it.
    return RegisterWindow(className, "", [&commands](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_COMMAND)
            commands.push_back(wParam);
        return 0;
    });
}

bool RunJobToEnd(CAVIThread& thread, LONG mode, const std::string& path, WPARAM endCommand,
                 std::chrono::milliseconds limit)
{
    bool ended = false;
    const HWND window = RegisterWindow("MediaTestJob", "", [&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        // Once set, the flag stays, whatever messages follow.
        ended = ended || (message == WM_COMMAND && wParam == endCommand);
        return 0;
    });
    if (!thread.StartJob(mode, path, 0, window)) {
        DestroyWindow(window);
        return false;
    }
    // The wait's own result is not needed, since `ended` tells the same. The window has to be
    // destroyed before returning because its procedure refers to this function's locals.
    WaitDispatching([&] { return ended; }, limit);
    DestroyWindow(window);
    return ended;
}

void ResetEngine()
{
    g_dvEngine = DvEngineGlobals{};
    SetEngineSettings({});
    Board() = FakeBoard{};
    // The link has to be installed before UseStandard, whose selection reads the fresh board
    // through it.
    Install();
    UseStandard(false);
}

void MediaTest::SetUp()
{
    KovaTest::SetUp();
    InstallEngineReporter(&reports_);
    // Every test starts from a fresh process's engine.
    ResetEngine();
}

void MediaTest::ReadTapeFrames(std::vector<Frame>& frames, std::size_t count)
{
    // Two seconds of NTSC are about 60 frames of 120000 bytes, which bounds the count a test can
    // ask for.
    frames = ReadFrames(MakeTape(Folders().Path("tape.dv"), false, 2), 120000);
    ASSERT_GE(frames.size(), count);
    frames.resize(count);
}

void MediaTest::TearDown()
{
    // Takes the fixture's collector out of the engine before the fixture is destroyed.
    InstallEngineReporter(nullptr);
    KovaTest::TearDown();
}

std::vector<std::uint32_t> FfmpegPicture(const std::string& folder, const Frame& frame)
{
    const std::string dv = folder + "/one.dv", rgb = folder + "/one.rgb";
    kova::test::WriteFileBytes(dv, std::string(frame.begin(), frame.end()));
    EXPECT_EQ(Run("ffmpeg", {"-v", "error", "-y", "-f", "dv", "-i", dv, "-f", "rawvideo", "-pix_fmt", "rgb24", rgb}),
              0);
    const std::string bytes = kova::test::ReadFileBytes(rgb);
    std::vector<std::uint32_t> pixels(bytes.size() / 3);
    // The cast to BYTE comes first because char may be signed: 0xFF would widen to all ones and
    // spill into the other colours.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint32_t(BYTE(bytes[3 * i])) << 16 | std::uint32_t(BYTE(bytes[3 * i + 1])) << 8 |
                    BYTE(bytes[3 * i + 2]);
    return pixels;
}

double MeanDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    // Pictures that differ in size or are empty count as the largest possible difference, so they
    // fail any limit.
    if (a.size() != b.size() || a.empty())
        return 255.0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16})
            sum += std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF));
    return sum / (3.0 * static_cast<double>(a.size()));
}

std::vector<BYTE> AudioBytes(const Frame& frame)
{
    std::int16_t samples[2 * kMaxFrameSamples];
    LONG rate = 0;
    const LONG bytes = GetFrameAudio(frame.data(), samples, &rate);
    const auto* p = reinterpret_cast<const BYTE*>(samples);
    return std::vector<BYTE>(p, p + bytes);
}

std::vector<BYTE> AudioBytes(const std::vector<Frame>& frames, std::size_t from, std::size_t to)
{
    std::vector<BYTE> all;
    for (std::size_t n = from; n < to && n < frames.size(); ++n) {
        const std::vector<BYTE> a = AudioBytes(frames[n]);
        all.insert(all.end(), a.begin(), a.end());
    }
    return all;
}

// Finds the first frame whose whole audio is the beginning of `wave`. Frames without audio are
// passed over, as they would match anything; the tape's size means not found.
std::size_t TapeStart(const std::vector<Frame>& tape, const std::vector<BYTE>& wave)
{
    for (std::size_t start = 0; start < tape.size(); ++start) {
        const std::vector<BYTE> a = AudioBytes(tape[start]);
        if (!a.empty() && a.size() <= wave.size() && std::equal(a.begin(), a.end(), wave.begin()))
            return start;
    }
    return tape.size();
}

std::vector<BYTE> DecodeNtscPicture(const Frame& frame)
{
    const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(480);
    std::vector<BYTE> pixels(720 * 2 * 480);
    if (SoftCodecDecodeDV(frame.data(), &format, pixels.data()) != 0)
        pixels.clear();
    return pixels;
}

bool IsBlackPicture(const Frame& frame)
{
    const std::vector<BYTE> pixels = DecodeNtscPicture(frame);
    if (pixels.empty())
        return false;
    // In YUY2 each even byte is a luma value. Black is 16, and up to 18 is let through for coding
    // error.
    for (std::size_t i = 0; i < pixels.size(); i += 2)
        if (pixels[i] > 18)
            return false;
    return true;
}

} // namespace mediatest
