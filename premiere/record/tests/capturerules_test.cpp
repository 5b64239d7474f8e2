// The capture threads' rules over a stand-in for the board's capture ring
// (no board service): frames before the cued tape position are passed over
// and count toward neither the file nor the frame limit, a position never
// reached ends the capture with 4, and a writer that falls more than 28
// frames behind ends it with 10. The audio-only thread's WAVE holds the
// samples ffmpeg decodes from the tape's frames, from the cued one on. A
// stop, even one asked for as the capture starts, ends it with 0 and the
// frames the ring still holds in the file. A capture that cannot begin
// tells the host its code and leaves the cause as the host's last error.
#include "capturethreads.h"
#include "recordcontext.h"

#include "avitest.h"
#include "mediatest.h"

#include "media/devicelink.h"
#include "media/timecode.h"
#include "platform/lasterror.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace std::chrono_literals;

namespace {

using mediatest::Frame;

// The ring as the board fills it: frame n is tape frame n modulo the tape.
struct FakeRing {
    std::vector<Frame> tape;
    std::atomic<DWORD> captured{0};
    DWORD lead = 1; // frames the board is ahead of each read of its count
    std::atomic<DWORD> released{0};
    // The host's stop, asked for as the frame before `stopAt` is handed back.
    CAVIThread* stopped = nullptr;
    DWORD stopAt = 0;
    // The size of this file then: what the capture had written before its end.
    std::string written;
    LONGLONG writtenAtStop = -1;
};
FakeRing* g_ring = nullptr;

// A capture from a cued tape position: its frame limit, its result, and the
// tape frame that opens the file (its picture or its samples), -1 no file.
struct CuedCase {
    const char* name;
    LONG start;
    DWORD limit;
    LONG result;
    LONG first;
};

class CaptureRulesTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        ring.tape = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 4), 120000);
        ASSERT_EQ(ring.tape.size(), 120u);
        g_ring = &ring;
        mediatest::Board().adjustments[kAdjustTapePosition] = 1; // positions by time code
        EngineDeviceLink link = GetEngineDeviceLink();
        link.KdvIsConnectedDV2 = []() -> DWORD { return 1; };
        link.KdvBeginCapture = []() -> BOOL { return TRUE; };
        link.KdvStartCapture = []() -> BOOL { return TRUE; };
        link.KdvStopCapture = []() -> BOOL { return TRUE; };
        link.KdvEndCapture = []() -> BOOL { return TRUE; };
        link.KdvGetDriverState = []() -> DWORD { return kDriverCapturing; };
        link.KdvGetCapturedFrame = []() -> DWORD {
            // Each look at the count finds the board `lead` frames further on.
            return g_ring->captured = g_ring->released + g_ring->lead;
        };
        link.KdvGetCapturedFrameAddr = [](DWORD n) -> BYTE* { return g_ring->tape[n % g_ring->tape.size()].data(); };
        link.KdvSetCapturedFrame = [](DWORD n) {
            g_ring->released = n;
            if (g_ring->stopped && n == g_ring->stopAt) {
                g_ring->writtenAtStop = GetFileLength(g_ring->written);
                g_ring->stopped->RequestStop();
            }
        };
        SetEngineDeviceLink(link);
    }
    void TearDown() override
    {
        g_ring = nullptr;
        MediaTest::TearDown();
    }

    // Runs a capture to its end; its result.
    template <class Thread>
    LONG Capture(Thread& thread, const std::string& path)
    {
        EXPECT_TRUE(thread.StartCapture(kJobCapture, path));
        EXPECT_TRUE(kova::test::WaitUntil([&] { return !thread.IsBusy(); }, 60s));
        return thread.ThreadResult;
    }

    // The case's capture into a file named after it, with the extension;
    // the file's path.
    template <class Thread>
    std::string CaptureCued(const CuedCase& c, const char* extension)
    {
        ring.released = 0;
        Thread thread;
        thread.SetFrameLimit(c.limit);
        thread.StartTapePosition = c.start;
        const std::string path = Folders().Path(std::string(c.name) + extension);
        EXPECT_EQ(Capture(thread, path), c.result);
        return path;
    }

    // What ffmpeg decodes of the tape's frames [from, from + count).
    std::vector<BYTE> TapeAudio(std::size_t from, std::size_t count)
    {
        const std::string path = Folders().Path("part.dv");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (std::size_t n = from; n < from + count; ++n)
            out.write(reinterpret_cast<const char*>(ring.tape[n].data()), static_cast<std::streamsize>(ring.tape[n].size()));
        out.close();
        return mediatest::FfmpegAudio(path);
    }

    FakeRing ring;
};

TEST_F(CaptureRulesTest, FramesBeforeTheStartPositionCountForNothing)
{
    const CuedCase cases[] = {
        {"from the first frame", -1, 20, kCaptureEnded, 0},
        {"from the cued position", 50, 20, kCaptureEnded, 50},
        // Time code 0..119 over and over: 5000 is never reached.
        {"never reached", 5000, 20, kCaptureNoStartFrame, -1},
    };
    for (const CuedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = CaptureCued<CVidThread>(c, ".avi");
        CAVIThread clip;
        if (c.first == -1) {
            EXPECT_FALSE(clip.Open(path, TRUE) && clip.GetFrameCount() > 0);
            continue;
        }
        ASSERT_TRUE(clip.Open(path, TRUE));
        ASSERT_EQ(clip.GetFrameCount(), static_cast<LONG>(c.limit));
        Frame frame(120000);
        for (LONG n = 0; n < clip.GetFrameCount(); ++n) {
            ASSERT_TRUE(clip.ReadRawFrame(n, frame.data()));
            EXPECT_TRUE(frame == ring.tape[static_cast<std::size_t>(c.first + n)]) << "frame " << n;
        }
    }
}

TEST_F(CaptureRulesTest, AnAudioCaptureBeginsWithTheCuedFramesSamples)
{
    const CuedCase cases[] = {
        // A whole second first: it decides the NTSC audio's rate.
        {"from the first frame", -1, 30, kCaptureEnded, 0},
        // Limited to 45 frames: the last second's 15 frames are in the file.
        {"from the cued position", 50, 45, kCaptureEnded, 50},
        {"never reached", 5000, 20, kCaptureNoStartFrame, -1},
    };
    for (const CuedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = CaptureCued<CAudThread>(c, ".wav");
        if (c.first == -1) {
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        const std::vector<BYTE> expected = TapeAudio(static_cast<std::size_t>(c.first), c.limit);
        ASSERT_FALSE(expected.empty());
        const std::vector<BYTE> written = mediatest::FfmpegAudio(path);
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
    }
}

TEST_F(CaptureRulesTest, AWriterFarBehindTheBoardEndsTheCapture)
{
    struct Case {
        DWORD lead;
        LONG result;
    };
    // 28 frames behind is still kept up with; 29 is not.
    for (const Case& c : {Case{28, kCaptureEnded}, Case{29, kCaptureEnded}}) {
        SCOPED_TRACE(c.lead);
        ring.released = 0;
        ring.lead = c.lead;
        CVidThread thread;
        thread.SetFrameLimit(40);
        const std::string path = Folders().Path("lag" + std::to_string(c.lead) + ".avi");
        EXPECT_EQ(Capture(thread, path), c.result);
        CAVIThread clip;
        const bool written = clip.Open(path, TRUE) && clip.GetFrameCount() == 40;
        EXPECT_EQ(written, c.lead <= kMaxCaptureLag); // a lag overflow ends before the limit
    }
}

// The host stops the capture after `stopAt` frames were handed back: the
// board had counted lead - 1 more, which the ring still holds and the file
// gets, each through the start position's gate.
TEST_F(CaptureRulesTest, AStoppedCaptureTakesWhatTheRingStillHolds)
{
    struct Case {
        const char* name;
        LONG start;
        DWORD stopAt;
        LONG first; // tape position of the file's first frame, -1 no file
        LONG frames;
    };
    const Case cases[] = {
        {"from the first frame", -1, 20, 0, 25},
        {"from the cued position", 50, 60, 50, 15},
        {"cued position in what the ring holds", 62, 60, 62, 3},
        {"never reached", 5000, 20, -1, 0},
    };
    EngineDeviceLink link = GetEngineDeviceLink();
    link.GetDmaBufferLength = []() -> DWORD { return 32 * 120000; };
    SetEngineDeviceLink(link);
    ring.lead = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ring.released = 0;
        CVidThread thread;
        ring.stopped = &thread;
        ring.stopAt = c.stopAt;
        thread.StartTapePosition = c.start;
        const std::string path = Folders().Path(std::string(c.name) + ".avi");
        EXPECT_EQ(Capture(thread, path), kCaptureRunning);
        ring.stopped = nullptr;
        CAVIThread clip;
        if (c.first == -1) {
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        ASSERT_TRUE(clip.Open(path, TRUE));
        ASSERT_EQ(clip.GetFrameCount(), c.frames);
        Frame frame(120000);
        for (LONG n = 0; n < c.frames; ++n) {
            ASSERT_TRUE(clip.ReadRawFrame(n, frame.data()));
            EXPECT_TRUE(frame == ring.tape[static_cast<std::size_t>(c.first + n)]) << "frame " << n;
        }
    }
}

// A stop the host asks for before the worker took its first frame still
// ends the capture: nothing is written, and the result is 0.
TEST_F(CaptureRulesTest, AStopAskedForAsTheCaptureStartsEndsIt)
{
    const std::string path = Folders().Path("stopped.avi");
    // The board has no frame yet, however soon the worker looks: on a busy
    // machine it may look before the stop is asked for.
    ring.lead = 0;
    CVidThread thread;
    ASSERT_TRUE(thread.StartCapture(kJobCapture, path));
    thread.RequestStop();
    const bool ended = kova::test::WaitUntil([&] { return !thread.IsBusy(); }, 60s);
    if (!ended)
        thread.RequestStop(); // the thread is joined when it goes
    ASSERT_TRUE(ended);
    EXPECT_EQ(thread.ThreadResult, kCaptureRunning);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A capture the host stops has still to write the last part of a second
// and, into an AVI, the index, and its file's last block; a disk that takes
// the frames but not that fails the capture as a frame it refuses would
// (10), where a capture the disk takes whole ends with 0. What the disk
// takes: the blocks written when the stop came, those before the index's
// block of a whole capture, or those before a whole capture's last block.
TEST_F(CaptureRulesTest, ACaptureWhoseEndFindsTheDiskFullEndsWithTen)
{
    enum class End { LastSecond, Index, LastBlock };
    struct Case {
        const char* name;
        bool video;
        End fails;
    };
    const Case cases[] = {
        {"video, last part of a second", true, End::LastSecond},
        {"video, index", true, End::Index},
        {"audio, last part of a second", false, End::LastSecond},
        {"audio, last block", false, End::LastBlock},
    };
    // 45 frames, the ring then empty: one whole second, then half of one.
    ring.lead = 1;
    const auto stopped = [&](auto& thread, const std::string& path) {
        ring.released = 0;
        ring.stopped = &thread;
        ring.stopAt = 45;
        ring.written = path;
        const LONG result = Capture(thread, path);
        ring.stopped = nullptr;
        return result;
    };
    const auto capture = [&](const Case& c, const std::string& path) {
        if (c.video) {
            CVidThread thread;
            return stopped(thread, path);
        }
        CAudThread thread;
        return stopped(thread, path);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kind = c.video ? ".avi" : ".wav";
        const std::string whole = Folders().Path(std::string(c.name) + " whole" + kind);
        ASSERT_EQ(capture(c, whole), kCaptureRunning);
        const LONGLONG atStop = ring.writtenAtStop;
        ASSERT_GT(atStop, 0);
        LONGLONG disk = atStop;
        if (c.fails == End::Index) {
            CAVIThread clip;
            ASSERT_TRUE(clip.Open(whole, TRUE));
            ASSERT_EQ(clip.GetFrameCount(), 45);
            const LONGLONG index = GetFileLength(whole) - 8 - 16 * (45 + clip.audioChunkCount);
            disk = index / CNoBufferingFile::kWindowSize * CNoBufferingFile::kWindowSize;
            ASSERT_GT(disk, atStop) << "the last part of a second is on the disk";
        } else if (c.fails == End::LastBlock) {
            const LONGLONG length = GetFileLength(whole);
            ASSERT_NE(length % CNoBufferingFile::kWindowSize, 0) << "the last block is a part of one";
            disk = length / CNoBufferingFile::kWindowSize * CNoBufferingFile::kWindowSize;
            ASSERT_GE(disk, atStop) << "only the last block is refused";
        }
        LONG result = kCaptureRunning;
        {
            mediatest::FileSizeLimit limit(static_cast<rlim_t>(disk + 1));
            result = capture(c, Folders().Path(std::string(c.name) + " short" + kind));
        }
        EXPECT_EQ(result, kCaptureEnded);
    }
}

// A capture whose file cannot be opened ends with -1, one whose board
// capture cannot begin or start with 5; the host's service call gets the
// code, and the cause (the system's number, the file, the text users know)
// is the host's last error. Nothing is left on the disk.
TEST_F(CaptureRulesTest, ACaptureThatCannotBeginTellsTheHostWhy)
{
    enum class Refusal { Folder, Begin, Start };
    struct Case {
        const char* name;
        bool video;
        Refusal refusal;
        LONG result;
        DWORD code;
        bool names;       // the cause names the file
        const char* text; // the cause's own text, or none
    };
    const Case cases[] = {
        {"video, no folder", true, Refusal::Folder, kCaptureFileFailed, ERROR_PATH_NOT_FOUND, true, ""},
        {"video, begin refused", true, Refusal::Begin, kCaptureNotPrepared, ERROR_BUSY, false, kTextHardwareInUse},
        {"video, start refused", true, Refusal::Start, kCaptureNotPrepared, ERROR_BUSY, false, kTextHardwareInUse},
        {"audio, no folder", false, Refusal::Folder, kCaptureFileFailed, ERROR_PATH_NOT_FOUND, true, ""},
        {"audio, begin refused", false, Refusal::Begin, kCaptureNotPrepared, ERROR_BUSY, false, kTextHardwareInUse},
        {"audio, start refused", false, Refusal::Start, kCaptureNotPrepared, ERROR_BUSY, false, kTextHardwareInUse},
    };
    const EngineDeviceLink board = GetEngineDeviceLink();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineDeviceLink link = board;
        if (c.refusal == Refusal::Begin)
            link.KdvBeginCapture = []() -> BOOL { return FALSE; };
        if (c.refusal == Refusal::Start)
            link.KdvStartCapture = []() -> BOOL { return FALSE; };
        SetEngineDeviceLink(link);
        const std::string path = Folders().Path(std::string(c.refusal == Refusal::Folder ? "missing/" : "") + c.name +
                                                (c.video ? ".avi" : ".wav"));
        RecordContext context;
        context.status = [](void*, const char*, LONG) -> LONG { return 0; };
        if (c.video)
            context.video = std::make_unique<CVidThread>();
        else
            context.audio = std::make_unique<CAudThread>();
        EXPECT_EQ(c.video ? Capture(*context.video, path) : Capture(*context.audio, path), c.result);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(ServiceCapture(context), c.result);
        EXPECT_EQ(GetLastError(), c.code);
        const EngineResult& cause = context.Thread()->Cause();
        EXPECT_EQ(cause.code, c.code);
        EXPECT_EQ(cause.path, c.names ? path : "");
        EXPECT_EQ(cause.text, c.text);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    SetEngineDeviceLink(board);
}

} // namespace
