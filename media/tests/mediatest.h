// What the engine's tests share: a stand-in for the board's adjustments and
// DV information block behind the engine's device link, the standard
// selected as a clip object selects it, test tapes from mkdvtape, and the
// outside programs that read our files back.
#pragma once

#include "kova/testsupport.h"
#include "media/enginemessages.h"
#include "platform/wintypes.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CAVIThread;

namespace mediatest {

struct FakeBoard {
    std::map<DWORD, DWORD> adjustments;
    std::vector<BYTE> infoBlock = std::vector<BYTE>(0x3C00, 0xFF);
    DWORD monitoredFrame = 0;
    std::vector<std::vector<BYTE>> ring;
};

FakeBoard& Board();

// Sets the video standard (and DV format adjustment) and does what a clip
// object's construction does process-wide.
void UseStandard(bool pal, DWORD dvFormat = 0);
// The engine as a fresh process has it, over the fake board, NTSC (what
// every MediaTest starts from).
void ResetEngine();

using Frame = std::vector<BYTE>;

// A tape from mkdvtape (extra options appended) and its frames.
std::string MakeTape(const std::string& path, bool pal, double seconds, const std::vector<std::string>& extra = {});
std::vector<Frame> ReadFrames(const std::string& path, std::size_t frameSize);
// A frame's sound as the engine reads it off the tape: 16-bit stereo bytes.
std::vector<BYTE> AudioBytes(const Frame& frame);
// The sound of frames from..to-1 (those the tape holds), one after the other.
std::vector<BYTE> AudioBytes(const std::vector<Frame>& frames, std::size_t from, std::size_t to);
// The first frame whose sound a WAVE's samples begin with; the tape's size when none.
std::size_t TapeStart(const std::vector<Frame>& tape, const std::vector<BYTE>& wave);
// An NTSC frame's picture decoded as YUY2 720 x 480; empty when it does not decode.
std::vector<BYTE> DecodeNtscPicture(const Frame& frame);
// An NTSC frame's picture is video black (the picture a WAVE clip sends).
bool IsBlackPicture(const Frame& frame);
// Silences the audio of every frame of an NTSC tape outside frames from..to-1;
// the reason when it could not.
std::string SilenceTapeOutside(const std::string& path, long from, long to);

// Runs a program of the system (ffprobe, ffmpeg) with the arguments; its
// exit code, with its standard output in *output when given.
int Run(const std::string& program, const std::vector<std::string>& args, std::string* output = nullptr);

std::vector<BYTE> ReadFile(const std::string& path);

// A DV frame as ffmpeg decodes it: 0xRRGGBB pixels, rows top to bottom (its
// files are written into folder).
std::vector<std::uint32_t> FfmpegPicture(const std::string& folder, const Frame& frame);
// The mean difference per channel of two pictures of one size.
double MeanDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

// Dispatches the window messages waiting for this thread.
void DispatchMessages();

// kova::test::WaitUntil, dispatching this thread's window messages meanwhile:
// jobs report to a window of the thread that started them.
bool WaitDispatching(const std::function<bool()>& condition,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A window of this thread that appends the id of each command sent to it to
// `commands` (which must outlive it); 0 when it cannot be made.
HWND RecordCommands(const char* className, std::vector<WPARAM>& commands);

// Where a job's thread stops until the test lets it on: each Release lets
// one pass through, so a test knows a job it holds is still running.
class Turnstile {
public:
    // On the job's thread: waits for a Release of its own, at most
    // `bound`, so that a test whose hold went wrong fails instead of hanging.
    void Pass(std::chrono::milliseconds bound = std::chrono::seconds(30));
    // How many passes have reached it.
    int Reached();
    void Release();

private:
    std::mutex lock_;
    std::condition_variable released_;
    int reached_ = 0;
    int releases_ = 0;
};

// Starts a job reporting to a window of its own and waits up to limit for
// its end message endCommand; whether that came (false when the job did not
// start).
bool RunJobToEnd(CAVIThread& thread, LONG mode, const std::string& path, WPARAM endCommand,
                 std::chrono::milliseconds limit);

// The engine reports to a collector of the test's own, as it reports to the
// reporter a program installs.
class MediaTest : public kova::test::KovaTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The first `count` frames of a two-second NTSC tape made in the test's
    // folder.
    void ReadTapeFrames(std::vector<Frame>& frames, std::size_t count);

    // What the engine reported since the last call, oldest first.
    std::vector<EngineReport> TakeReports() { return reports_.Take(); }

private:
    CollectingReporter reports_;
};

} // namespace mediatest
