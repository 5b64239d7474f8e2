// The AVI reader against files others write: the engine's type-2 DV AVI, its
// separate capture over numbered data files, its reference copy, and
// OpenDML files; frame for frame what ffmpeg's demuxer reads (or, where
// ffmpeg cannot follow the references, the frames written).
#include "aviio/avireader.h"

#include "avitest.h"
#include "mediatest.h"

#include "media/avithread.h"
#include "media/copythread.h"
#include "media/riff.h"

#include <chrono>

namespace {

using mediatest::Frame;
constexpr DWORD kNtsc = 120000;

class AviReaderTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        // One tape for all the tests.
        static const std::vector<Frame> tape =
            mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 1, {"--scenes", "6"}), kNtsc);
        ASSERT_GE(tape.size(), 24u);
        frames.assign(tape.begin(), tape.begin() + 24);
    }
    // The frames ffmpeg's demuxer takes from the file, copied as they are.
    std::vector<Frame> FfmpegFrames(const std::string& path)
    {
        const std::string raw = path + ".raw";
        EXPECT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-nostdin", "-y", "-c:v", "dvvideo", "-i", path, "-map",
                                            "0:v", "-c", "copy", "-f", "rawvideo", raw}),
                  0);
        return mediatest::ReadFrames(raw, kNtsc);
    }
    // Every frame of the reader, whole.
    static std::vector<Frame> ReadAll(AviReader& reader)
    {
        std::vector<Frame> out;
        for (LONG n = 0; n < reader.GetFrameCount(); ++n) {
            Frame frame(kNtsc);
            EXPECT_EQ(reader.ReadVideoFrame(n, kNtsc, frame.data()), static_cast<LONG>(kNtsc)) << n;
            EXPECT_EQ(reader.ReadVideoFrame(n, 0, nullptr), static_cast<LONG>(kNtsc)) << n;
            out.push_back(std::move(frame));
        }
        return out;
    }
    std::vector<Frame> frames;
};

TEST_F(AviReaderTest, PlainTypeTwoFileReadsAsFfmpegDemuxesIt)
{
    const std::string path = Folders().Path("plain.avi");
    ASSERT_NE(mediatest::WriteClipFile(path, frames), 0u);
    AviReader reader;
    ASSERT_TRUE(reader.Open(path, 1));
    EXPECT_EQ(reader.GetVideoFourCC(), MakeFourCC("TDVC"));
    EXPECT_FALSE(reader.IsReference());
    EXPECT_EQ(reader.GetAudioRate(), 48000u);
    ASSERT_EQ(reader.GetFrameCount(), 24);
    const std::vector<Frame> read = ReadAll(reader);
    EXPECT_TRUE(read == FfmpegFrames(path));
    EXPECT_TRUE(read == frames);
    EXPECT_EQ(reader.ReadVideoFrame(24, kNtsc, std::vector<BYTE>(kNtsc).data()), 0);
    EXPECT_EQ(reader.ReadVideoFrame(0, 0, std::vector<BYTE>(kNtsc).data()), 0);

    // Suspended, the handle is closed; resumed, the frames read as before.
    EXPECT_FALSE(reader.Resume());
    ASSERT_TRUE(reader.Suspend());
    EXPECT_TRUE(reader.IsSuspended());
    ASSERT_TRUE(reader.Resume());
    EXPECT_TRUE(ReadAll(reader) == frames);

    // Without option bit 0 nothing is opened.
    AviReader closed;
    EXPECT_FALSE(closed.Open(path, 0));
}

TEST_F(AviReaderTest, SeparateCaptureResolvesEachDataFileFromItsRecords)
{
    const std::string path = Folders().Path("separate.avi");
    ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = TRUE; });
    ASSERT_NE(mediatest::WriteClipFile(path, frames, 10), 0u);
    ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = FALSE; });
    AviReader reader;
    ASSERT_TRUE(reader.Open(path, 1));
    EXPECT_TRUE(reader.IsReference());
    EXPECT_FALSE(reader.HasReferenceList());
    EXPECT_EQ(reader.VideoStream()->dataFiles.size(), 3u);
    ASSERT_EQ(reader.GetFrameCount(), 24);
    EXPECT_TRUE(ReadAll(reader) == frames);
}

TEST_F(AviReaderTest, ReferenceCopyReadsThroughItsListsAsTheSourceReads)
{
    const std::string source = Folders().Path("source.avi");
    ASSERT_NE(mediatest::WriteClipFile(source, frames), 0u);
    const std::string copy = Folders().Path("copy.avi");
    CCopyThread job;
    job.SetSource(source, 4, 19);
    ASSERT_TRUE(mediatest::RunJobToEnd(job, kJobReferenceCopy, copy, kCaptureEndedCommand, std::chrono::seconds(30)));

    AviReader reader;
    ASSERT_TRUE(reader.Open(copy, 1));
    EXPECT_TRUE(reader.IsReference());
    EXPECT_TRUE(reader.HasReferenceList()); // the records were never read
    ASSERT_EQ(reader.GetFrameCount(), 16);
    const std::vector<Frame> read = ReadAll(reader);
    EXPECT_TRUE(read == std::vector<Frame>(frames.begin() + 4, frames.begin() + 20));
    const std::vector<Frame> demuxed = FfmpegFrames(source);
    EXPECT_TRUE(read == std::vector<Frame>(demuxed.begin() + 4, demuxed.begin() + 20));
}

// A DV AVI as ffmpeg writes one below its OpenDML size: idx1 only. Its
// audio stream names a handler, which the player's checks refuse.
TEST_F(AviReaderTest, FfmpegFileReadsAsItsDemuxerReadsIt)
{
    const std::string dv = Folders().Path("frames.dv");
    std::string raw;
    for (const Frame& f : frames)
        raw.append(f.begin(), f.end());
    kova::test::WriteFileBytes(dv, raw);
    const std::string path = Folders().Path("ffmpeg.avi");
    ASSERT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "dv", "-i", dv, "-frames:v", "24", "-c",
                                        "copy", "-an", "-f", "avi", path}),
              0);
    AviReader reader;
    ASSERT_TRUE(reader.Open(path, 1));
    EXPECT_EQ(reader.GetVideoFourCC(), MakeFourCC("dvsd"));
    ASSERT_EQ(reader.GetFrameCount(), 24);
    EXPECT_TRUE(ReadAll(reader) == FfmpegFrames(path));

    const std::string withAudio = Folders().Path("ffmpeg-audio.avi");
    ASSERT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "dv", "-i", dv, "-frames:v", "24", "-c",
                                        "copy", "-f", "avi", withAudio}),
              0);
    EXPECT_FALSE(reader.Open(withAudio, 1));
}

// A file continued in AVIX chunks, each with its standard index, and one
// dropped frame (an index entry of size 0 that repeats the frame before).
TEST_F(AviReaderTest, AvixContinuationGivesOneFrameTableAcrossAllRiffChunks)
{
    std::vector<BYTE> file;
    const auto put = [&](DWORD v) {
        BYTE b[4];
        PutDword(b, v);
        file.insert(file.end(), b, b + 4);
    };
    const auto fourcc = [&](const char* s) { put(MakeFourCC(s[0], s[1], s[2], s[3])); };
    const auto patch = [&](std::size_t at, DWORD v) { PutDword(file.data() + at, v); };
    constexpr int kParts = 2;
    constexpr int kPerPart = 6;
    std::size_t superEntries = 0;

    fourcc("RIFF");
    put(0);
    fourcc("AVI ");
    fourcc("LIST");
    const std::size_t hdrl = file.size();
    put(0);
    fourcc("hdrl");
    fourcc("avih");
    put(56);
    for (DWORD v : {33367u, 0u, 0u, 0x10u, 0u, 0u, 1u, 0u, 720u, 480u, 0u, 0u, 0u, 0u})
        put(v);
    fourcc("LIST");
    const std::size_t strl = file.size();
    put(0);
    fourcc("strl");
    fourcc("strh");
    put(56);
    fourcc("vids");
    fourcc("dvsd");
    for (DWORD v : {0u, 0u, 0u, 1001u, 30000u, 0u, DWORD(kParts * kPerPart + 1), 0u, 0u, 0u, 0u, 0u})
        put(v);
    fourcc("strf");
    put(40);
    for (DWORD v : {40u, 720u, 480u, 0x00180001u})
        put(v);
    fourcc("dvsd");
    for (int i = 0; i < 5; ++i)
        put(0);
    fourcc("indx");
    put(24 + 16 * kParts);
    put(0x00000004); // four words per entry, an index of indexes
    put(kParts);
    fourcc("00dc");
    put(0);
    put(0);
    put(0);
    superEntries = file.size();
    file.resize(file.size() + 16 * kParts);
    patch(strl, static_cast<DWORD>(file.size() - strl - 4));
    patch(hdrl, static_cast<DWORD>(file.size() - hdrl - 4));

    std::vector<Frame> expected;
    for (int part = 0; part < kParts; ++part) {
        const std::size_t riff = part == 0 ? 0 : file.size();
        if (part > 0) {
            fourcc("RIFF");
            put(0);
            fourcc("AVIX");
        }
        fourcc("LIST");
        const std::size_t movi = file.size();
        put(0);
        fourcc("movi");
        std::vector<std::pair<DWORD, DWORD>> entries;
        const std::size_t base = movi + 4; // the list type, as the base of the offsets
        for (int i = 0; i < kPerPart; ++i) {
            const Frame& f = frames[part * kPerPart + i];
            entries.emplace_back(static_cast<DWORD>(file.size() - base), kNtsc);
            fourcc("00dc");
            put(kNtsc);
            file.insert(file.end(), f.begin(), f.end());
            expected.push_back(f);
        }
        if (part == 0) {
            entries.emplace_back(entries.back().first, 0); // dropped: the frame before again
            expected.push_back(expected.back());
        }
        const std::size_t ix = file.size();
        fourcc("ix00");
        put(static_cast<DWORD>(24 + 8 * entries.size()));
        put(0x01000002); // two words per entry, an index of chunks
        put(static_cast<DWORD>(entries.size()));
        fourcc("00dc");
        put(static_cast<DWORD>(base));
        put(0);
        put(0);
        for (const auto& [offset, size] : entries) {
            put(offset + 8);
            put(size);
        }
        patch(movi, static_cast<DWORD>(file.size() - movi - 4));
        PutDword(file.data() + superEntries + 16 * part, static_cast<DWORD>(ix));
        PutDword(file.data() + superEntries + 16 * part + 8, static_cast<DWORD>(file.size() - ix));
        PutDword(file.data() + superEntries + 16 * part + 12, static_cast<DWORD>(entries.size()));
        patch(riff + 4, static_cast<DWORD>(file.size() - riff - 8));
    }
    const std::string path = Folders().Path("avix.avi");
    kova::test::WriteFileBytes(path, std::string(file.begin(), file.end()));

    AviReader reader;
    ASSERT_TRUE(reader.Open(path, 1));
    ASSERT_EQ(reader.GetFrameCount(), kParts * kPerPart + 1);
    const std::vector<Frame> read = ReadAll(reader);
    EXPECT_TRUE(read == expected);
    // ffmpeg's demuxer drops the empty entry; the rest is the same.
    std::vector<Frame> demuxed = FfmpegFrames(path);
    demuxed.insert(demuxed.begin() + kPerPart, demuxed[kPerPart - 1]);
    EXPECT_TRUE(read == demuxed);
}

TEST_F(AviReaderTest, DefaultChecksRefuseWhatThePlayerCannotPlay)
{
    const std::string good = Folders().Path("good.avi");
    ASSERT_NE(mediatest::WriteClipFile(good, frames), 0u);
    const std::string bytes = kova::test::ReadFileBytes(good);
    // Byte offsets in the engine's header: the audio stream's handler and
    // rate, and the video stream's length.
    struct Case {
        const char* what;
        std::size_t at;
        DWORD value;
    } cases[] = {
        {"audio handler", 244, MakeFourCC("abcd")}, {"audio at 22050", 264, 22050}, {"three streams", 56, 3},
        {"length unlike the index", 140, 23},       {"a 704-wide frame", 64, 704},
    };
    for (const Case& c : cases) {
        std::string changed = bytes;
        PutDword(reinterpret_cast<BYTE*>(changed.data()) + c.at, c.value);
        const std::string path = Folders().Path("bad.avi");
        kova::test::WriteFileBytes(path, changed);
        AviReader reader;
        EXPECT_FALSE(reader.Open(path, 1)) << c.what;
        EXPECT_EQ(reader.GetFrameCount(), 0) << c.what;
    }
}

// Files whose names, counts and nesting overrun what holds them: each is
// refused whole, and nothing the file names is opened unless it is a
// regular file.
TEST_F(AviReaderTest, MalformedFilesAreRefused)
{
    for (const char* name : {"refi-name-too-long",
                             "refi-name-261",
                             "refi-name-unterminated",
                             "refi-count-over-table",
                             "refi-count-over-chunk",
                             "refi-name-dev-zero",
                             "refi-name-folder",
                             "ref-unterminated",
                             "ref-no-name",
                             "ref-dev-zero",
                             "list-nesting-2000",
                             "chunk-size-max",
                             "odml-super-index-repeats",
                             "odml-index-beyond-file",
                             "odml-index-size-huge",
                             "streams-40",
                             "strf-video-short",
                             "avix-overlong",
                             "riff-truncated",
                             "empty"}) {
        AviReader reader;
        EXPECT_FALSE(reader.Open(std::string(KOVA_RTAVI_CORPUS).append("/").append(name), 1)) << name;
    }
}

} // namespace
