// Opening clips and reading their frames through the job object.
#include "avitest.h"
#include "mediatest.h"

#include "media/avithread.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

using mediatest::Frame;

class ClipReadTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(ReadTapeFrames(frames, 60));
    }
    std::vector<Frame> frames;
};

// The samples of frame n at position A (B with atB), read from the file.
LONG ReadAudio(CAVIThread& clip, LONG n, LONG samples, std::int16_t* piece, bool atB = false)
{
    LONG got = 0;
    const EngineResult read =
        atB ? clip.ReadFrameAudioB(n, samples, piece, got) : clip.ReadFrameAudio(n, samples, piece, got);
    EXPECT_TRUE(read) << "frame " << n << ": " << read.Text();
    return got;
}

TEST_F(ClipReadTest, NamesThatAreNotClips)
{
    CAVIThread clip;
    struct Case {
        std::string path;
        DWORD code;
        const char* message; // null: none
    } cases[] = {
        {"", ERROR_SUCCESS, nullptr},
        {Folders().Path("clip.mov"), ERROR_INVALID_DATA, "ＡＶＩファイルではありません。"},
        {"a.avi", ERROR_FILE_NOT_FOUND, nullptr}, // five characters are enough, but it does not exist
        {Folders().Path("missing.AVI"), ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        const EngineResult opened = clip.Open(c.path, FALSE);
        EXPECT_EQ(opened.code, c.code) << c.path;
        EXPECT_EQ(opened.path, c.code == ERROR_SUCCESS ? "" : c.path);
        EXPECT_FALSE(clip.IsOpen());
        const auto reports = TakeReports();
        if (c.message) {
            ASSERT_EQ(reports.size(), 1u) << c.path;
            EXPECT_EQ(reports[0].message, std::string(c.message) + "\n\n" + c.path);
        } else {
            EXPECT_TRUE(reports.empty()) << c.path;
        }
    }
}

TEST_F(ClipReadTest, FramesReadBackWithTheirAudio)
{
    const std::string path = Folders().Path("clip.avi");
    ASSERT_NE(mediatest::WriteClipFile(path, frames), 0u);
    CAVIThread clip;
    ASSERT_TRUE(clip.Open(path, TRUE));
    ASSERT_EQ(clip.GetFrameCount(), 60);
    EXPECT_EQ(clip.IsWide(), 0);
    Frame frame(120000);
    std::int16_t expected[2 * kMaxFrameSamples], actual[2 * kMaxFrameSamples];
    for (LONG n : {0L, 31L, 59L}) {
        ASSERT_TRUE(clip.ReadFrame(n, frame.data()));
        // The picture is the tape's; the audio is the clip's own again.
        EXPECT_TRUE(std::equal(frame.begin() + 36560, frame.begin() + 36560 + 1200, frames[n].begin() + 36560));
        LONG rateA = 0, rateB = 0;
        const LONG a = GetFrameAudio(frames[n].data(), expected, &rateA);
        const LONG b = GetFrameAudio(frame.data(), actual, &rateB);
        EXPECT_EQ(a, b);
        EXPECT_EQ(rateA, rateB);
        EXPECT_TRUE(std::equal(expected, expected + a / 2, actual)) << n;
    }
    EXPECT_FALSE(clip.ReadFrame(60, frame.data()));

    // A read of a frame's start delivers only the asked-for bytes, audio
    // untouched; the next whole read is whole again.
    Frame part(600, 0xEE);
    ASSERT_TRUE(clip.ReadFrameStart(5, part.data(), 480));
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 480, frames[5].begin()));
    EXPECT_TRUE(std::all_of(part.begin() + 480, part.end(), [](BYTE b) { return b == 0xEE; }));
    EXPECT_FALSE(clip.ReadFrameStart(60, part.data(), 480));
    ASSERT_TRUE(clip.ReadFrame(5, frame.data()));
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 600, frames[5].begin()));
}

// A frame read that fails says why and which file, and leaves telling the
// user to its caller.
TEST_F(ClipReadTest, AFrameThatCannotBeReadSaysWhyAndWhere)
{
    const std::string plain = Folders().Path("plain.avi"), reference = Folders().Path("ref.avi");
    const std::string still = Folders().Path("still.dv");
    ASSERT_NE(mediatest::WriteClipFile(plain, frames), 0u);
    ChangeEngineSettings([](EngineSettings& s) { s.separateCapture = TRUE; });
    // Frames 0-39 in ref.000, 40-59 in ref.001.
    ASSERT_NE(mediatest::WriteClipFile(reference, frames, 40), 0u);
    ChangeEngineSettings([](EngineSettings& s) { s.separateCapture = FALSE; });
    std::ofstream(still, std::ios::binary).write(reinterpret_cast<const char*>(frames[3].data()), 60000);

    const auto open = [](const std::string& path) {
        return [path](CAVIThread& clip) { ASSERT_TRUE(clip.Open(path, FALSE)); };
    };
    struct Case {
        const char* what;
        std::function<void(CAVIThread&)> prepare;
        LONG frame;
        DWORD code;
        std::string path;
        std::string text; // empty: the system's
        bool raw;         // a raw read fails alike
    } cases[] = {
        {"past the end", open(plain), 60, ERROR_INVALID_PARAMETER, plain, "", true},
        {"before the start", open(plain), -1, ERROR_INVALID_PARAMETER, plain, "", true},
        {"the clip cut short behind the open clip",
         [&](CAVIThread& clip) {
             open(plain)(clip);
             ASSERT_EQ(truncate(plain.c_str(), clip.frameOffsets[20] + 4), 0);
         },
         20, ERROR_HANDLE_EOF, plain, "", true},
        {"a data file cut short",
         [&](CAVIThread& clip) {
             open(reference)(clip);
             ASSERT_EQ(truncate(Folders().Path("ref.001").c_str(), 100), 0);
         },
         40, ERROR_HANDLE_EOF, Folders().Path("ref.001"), "", true},
        {"the reference sources closed",
         [&](CAVIThread& clip) {
             open(reference)(clip);
             clip.CloseReferenceSources();
         },
         5, ERROR_FILE_NOT_FOUND, reference, kTextNoReferenceSource, true},
        {"a still file shorter than a frame",
         [&](CAVIThread& clip) { ASSERT_TRUE(clip.OpenStillFile("still.col", still)); }, 7, ERROR_HANDLE_EOF, still, "",
         false},
    };
    Frame frame(120000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAVIThread clip;
        ASSERT_NO_FATAL_FAILURE(c.prepare(clip));
        std::vector<EngineResult> reads{clip.ReadFrameStart(c.frame, frame.data(), 480),
                                        clip.ReadFrame(c.frame, frame.data())};
        if (c.raw)
            reads.push_back(clip.ReadRawFrame(c.frame, frame.data()));
        for (const EngineResult& read : reads) {
            EXPECT_EQ(read.code, c.code);
            EXPECT_EQ(read.path, c.path);
            EXPECT_EQ(read.text, c.text);
        }
        EXPECT_TRUE(TakeReports().empty());
    }
}

TEST_F(ClipReadTest, AudioReadsFrameByFrameInOrderAndAfterJumps)
{
    const std::vector<std::int16_t> tone = mediatest::PackTone(frames);
    const std::string path = Folders().Path("tone.avi");
    ASSERT_NE(mediatest::WriteClipFile(path, frames), 0u);
    CAVIThread clip;
    ASSERT_TRUE(clip.Open(path, FALSE));
    clip.SelectAudioRate(kJobNone, 0);
    ASSERT_EQ(clip.GetAudioRate(), 48000);
    // Frame by frame the pieces add up to the whole tone.
    std::vector<std::int16_t> all;
    std::int16_t piece[2 * kMaxFrameSamples];
    for (LONG n = 0; n < 60; ++n) {
        const LONG got = ReadAudio(clip, n, clip.SamplesInFrame(n), piece);
        EXPECT_EQ(got, clip.SamplesInFrame(n)) << n;
        all.insert(all.end(), piece, piece + 2 * got);
    }
    ASSERT_EQ(all.size(), tone.size());
    EXPECT_EQ(all, tone);
    // A jump lands on the frame's own samples.
    const LONG at = static_cast<LONG>(clip.AudioOffsetOfFrame(45, 48000) / 4);
    ASSERT_EQ(ReadAudio(clip, 45, 100, piece), 100);
    EXPECT_TRUE(std::equal(piece, piece + 200, tone.begin() + 2 * at));
}

// A read of the clip's audio that fails says why and which file, whether it
// jumps to the frame or reads on into the failure; what it did not get is
// silence.
TEST_F(ClipReadTest, AudioThatCannotBeReadSaysWhyAndWhere)
{
    mediatest::PackTone(frames);
    const std::string path = Folders().Path("short.avi");
    ASSERT_NE(mediatest::WriteClipFile(path, frames), 0u);
    struct Case {
        const char* what;
        LONG first; // the frames from here up to n read first, in order
        LONG n;     // the frame whose read fails
        DWORD code;
        LONG heard; // the samples of frame n read before the failure
    } const cases[] = {
        {"a frame outside the clip", 60, 60, ERROR_INVALID_PARAMETER, 0},
        {"a second of audio the cut ends", 30, 30, ERROR_HANDLE_EOF, 25},
        {"reading on into the cut", 0, 30, ERROR_HANDLE_EOF, 25},
    };
    std::int16_t piece[2 * kMaxFrameSamples];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(mediatest::WriteClipFile(path, frames), 0u);
        CAVIThread clip;
        ASSERT_TRUE(clip.Open(path, FALSE));
        clip.SelectAudioRate(kJobNone, 0);
        // The second second's audio chunk ends 25 samples in.
        ASSERT_GE(clip.audioChunkCount, 2);
        ASSERT_EQ(truncate(path.c_str(), clip.audioChunkOffsets[1] + 8 + 100), 0);
        for (LONG n = c.first; n < c.n; ++n)
            ReadAudio(clip, n, clip.SamplesInFrame(n), piece);
        LONG got = 0;
        const EngineResult reads[] = {clip.ReadFrameAudio(c.n, clip.SamplesInFrame(c.n), piece, got),
                                      clip.FillAudioBuffer(c.n), clip.FillAudioBufferB(c.n)};
        for (const EngineResult& read : reads) {
            EXPECT_EQ(read.code, c.code);
            EXPECT_EQ(read.path, path);
        }
        EXPECT_EQ(got, clip.SamplesInFrame(c.n));
        EXPECT_EQ(std::any_of(piece, piece + 2 * c.heard, [](std::int16_t v) { return v != 0; }), c.heard > 0);
        EXPECT_TRUE(std::all_of(piece + 2 * c.heard, piece + 2 * got, [](std::int16_t v) { return v == 0; }));
        EXPECT_TRUE(TakeReports().empty());
    }
}

TEST_F(ClipReadTest, ReadPositionsAndSlotsKeepTheirOwnPlaces)
{
    const std::vector<Frame> plain = frames;
    const std::vector<std::int16_t> tone = mediatest::PackTone(frames);
    const std::string path = Folders().Path("tone.avi"), other = Folders().Path("other.avi");
    for (const auto& [name, clipFrames] : {std::pair{path, frames}, std::pair{other, plain}})
        ASSERT_NE(mediatest::WriteClipFile(name, clipFrames), 0u);
    CAVIThread clip;
    ASSERT_TRUE(clip.Open(path, FALSE));
    clip.SelectAudioRate(kJobNone, 0);
    std::int16_t piece[2 * kMaxFrameSamples];
    // The samples of frame n are the tone's from the frame's offset on.
    const auto expectTone = [&](LONG n, LONG got) {
        const auto at = tone.begin() + clip.AudioOffsetOfFrame(n, 48000) / 2;
        EXPECT_EQ(got, clip.SamplesInFrame(n)) << n;
        EXPECT_TRUE(std::equal(piece, piece + 2 * got, at)) << "frame " << n;
    };
    // A and B read two places in step without disturbing each other.
    for (LONG n = 0; n < 10; ++n) {
        expectTone(n, ReadAudio(clip, n, clip.SamplesInFrame(n), piece));
        expectTone(40 + n, ReadAudio(clip, 40 + n, clip.SamplesInFrame(40 + n), piece, true));
    }
    // The second slot reads elsewhere; the first resumes where it stood.
    clip.SelectAudioReadSlot(1);
    expectTone(20, ReadAudio(clip, 20, clip.SamplesInFrame(20), piece));
    clip.SelectAudioReadSlot(0);
    expectTone(10, ReadAudio(clip, 10, clip.SamplesInFrame(10), piece));

    // Another clip opened in the same object is read from its own audio.
    ASSERT_TRUE(clip.Open(other, FALSE));
    CAVIThread fresh;
    ASSERT_TRUE(fresh.Open(other, FALSE));
    std::int16_t expected[2 * kMaxFrameSamples];
    const LONG want = ReadAudio(fresh, 11, fresh.SamplesInFrame(11), expected);
    ASSERT_EQ(ReadAudio(clip, 11, clip.SamplesInFrame(11), piece), want);
    EXPECT_TRUE(std::equal(piece, piece + 2 * want, expected));
}

TEST_F(ClipReadTest, AudioComesAtTheRateTheJobHears)
{
    const std::vector<std::int16_t> tone = mediatest::PackTone(frames);
    const std::string path = Folders().Path("tone.avi");
    ASSERT_NE(mediatest::WriteClipFile(path, frames), 0u);
    SetOutputAudioMode(44100);
    CAVIThread clip;
    ASSERT_TRUE(clip.Open(path, FALSE));
    std::vector<std::int16_t> all;
    std::int16_t piece[2 * kMaxFrameSamples];
    const auto readTen = [&] {
        all.clear();
        for (LONG n = 0; n < 10; ++n) {
            const LONG got = ReadAudio(clip, n, clip.SamplesInFrame(n), piece);
            all.insert(all.end(), piece, piece + 2 * got);
        }
    };
    // Played at its own rate: the clip's samples as they are.
    clip.SelectAudioRate(kJobNone, 0);
    readTen();
    ASSERT_EQ(all.size(), clip.AudioOffsetOfFrame(10, 48000) / 2);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), tone.begin()));
    // A job that hears the output rate gets the same sound at 44.1 kHz, the
    // rate of its run, whatever the setting becomes meanwhile.
    clip.SelectAudioRate(kJobPlay, GetOutputAudioMode());
    SetOutputAudioMode(32016);
    ASSERT_EQ(clip.GetAudioRate(), 44100);
    readTen();
    ASSERT_EQ(all.size(), clip.AudioOffsetOfFrame(10, 44100) / 2);
    const std::vector<std::int16_t> resampled = mediatest::Tone(0, static_cast<LONG>(all.size() / 2), 44100);
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_NEAR(all[i], resampled[i], 100) << i;
    // A frame read for output carries it in its packs.
    clip.SetState(kStatePlaying);
    Frame frame(120000);
    ASSERT_TRUE(clip.ReadFrame(3, frame.data()));
    clip.SetState(kStateIdle);
    LONG rate = 0;
    EXPECT_EQ(GetFrameAudio(frame.data(), piece, &rate), 4 * clip.SamplesInFrame(3));
    EXPECT_EQ(rate, 44100);
}

TEST_F(ClipReadTest, StillFromMemoryShowsOneFrameEverywhere)
{
    CAVIThread clip;
    ASSERT_TRUE(clip.OpenStillFromMemory("title", frames[7].data(), 120000));
    EXPECT_EQ(clip.GetFrameCount(), 0x3FFFFFFF);
    Frame frame(120000);
    for (LONG n : {0L, 1000L, 0x3FFFFFFEL}) {
        ASSERT_TRUE(clip.ReadFrame(n, frame.data()));
        EXPECT_EQ(frame, frames[7]);
    }
    // It indexes no frame of a file: a raw read is refused, never read past the index.
    EXPECT_FALSE(clip.ReadRawFrame(5, frame.data()));
    // Another still replaces the cached frame at once.
    ASSERT_TRUE(clip.OpenStillFromMemory("title", frames[9].data(), 120000));
    ASSERT_TRUE(clip.ReadFrame(3, frame.data()));
    EXPECT_EQ(frame, frames[9]);
}

TEST_F(ClipReadTest, TemporaryNames)
{
    for (const auto& [name, result] : std::vector<std::pair<std::string, BOOL>>{
             {"Kova1a.tmp", TRUE}, {"X.TMP", TRUE}, {".tmp", FALSE}, {"clip.avi", FALSE}})
        EXPECT_EQ(CAVIThread::IsTmpFileName(name), result) << name;
}

} // namespace
