/*
 * Writes AVI and WAVE files through DvClip and checks them byte by byte, with ffprobe and ffmpeg,
 * and by reading them back through the engine. The fixture makes a simulated tape, packs a tone
 * into its frames and leaves the writing to WriteClip; from there tests move, cut or patch the
 * files and look at the result code, the path it names and the messages reported. Capture options
 * live in the global engine settings, so a test that changes one for a single step sets it back.
 * Fixed byte offsets in the tests follow the header layout that the writer produces.
 */
#include "avitest.h"

#include "media/wavefile.h"
#include "sim/tape.h"

#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {

using namespace mediatest;

// Reads a little-endian value. The top byte is widened to DWORD before its shift, since a byte of
// 0x80 or more moved up 24 bits does not fit a signed int.
DWORD Dword(const std::vector<BYTE>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | DWORD(b[at + 3]) << 24;
}

// Patches four bytes in place. Opening for both reading and writing keeps the rest of the file;
// opening for writing alone would empty it first.
void PutDwordAt(const std::string& path, std::size_t at, DWORD v)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    f.write(b, 4);
}

std::string Fourcc(const std::vector<BYTE>& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Holds the steps that the tests share. tape_ keeps the path of the last tape made, so that a test
// can compare a clip's pictures with those of its source.
class AviFileTest : public MediaTest {
protected:
    // A tape of the standard with the tone packed into its frames.
    std::vector<Frame> TapeFrames(bool pal, double seconds, std::vector<std::int16_t>* pcm = nullptr,
                                  const std::vector<std::string>& extra = {})
    {
        // The standard is chosen first, because the frame size used to cut the tape into frames is
        // read from the engine's geometry afterwards.
        UseStandard(pal);
        tape_ = MakeTape(Folders().Path(pal ? "pal.dv" : "ntsc.dv"), pal, seconds, extra);
        std::vector<Frame> frames = ReadFrames(tape_, g_dvEngine.geometry.frameSize);
        std::vector<std::int16_t> tone = PackTone(frames);
        if (pcm)
            *pcm = tone;
        return frames;
    }
    // A small plain AVI of three NTSC frames with audio.
    std::string SmallAvi(const std::string& name)
    {
        std::vector<Frame> frames = TapeFrames(false, 0.1);
        DvClip clip;
        clip.clipPath = Folders().Path(name);
        EXPECT_NE(WriteClip(clip, frames), 0u);
        return clip.clipPath;
    }
    // clip.avi: a second of NTSC frames captured separately, 12 to a data
    // file (clip.000 to clip.002); frames (may be null) gets them.
    std::string SeparateClip(std::vector<Frame>* frames = nullptr)
    {
        std::vector<Frame> tape = TapeFrames(false, 1);
        // The setting stays on after this helper returns. A caller that then wants a plain capture
        // has to switch it off itself.
        ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = TRUE; });
        DvClip clip;
        clip.clipPath = Folders().Path("clip.avi");
        EXPECT_NE(WriteClip(clip, tape, 12), 0u);
        if (frames)
            *frames = std::move(tape);
        return clip.clipPath;
    }
    // Besides matching the frames, reading must stay silent: a message left from an earlier step
    // also fails here, so tests that provoke messages take them first.
    void ExpectReadsBack(const std::string& path, const std::vector<Frame>& frames)
    {
        mediatest::ExpectReadsBack(path, frames, static_cast<LONG>(frames.size()));
        EXPECT_TRUE(TakeReports().empty());
    }
    std::string tape_;
};

} // namespace

TEST_F(AviFileTest, CapturedClipsReadBackEverywhere)
{
    for (bool pal : {false, true}) {
        std::vector<std::int16_t> pcm;
        std::vector<Frame> frames = TapeFrames(pal, 3.2, &pcm);
        const LONG fps = g_dvEngine.geometry.framesPerSecond;
        // 3.2 seconds are 80 frames at 25 a second and 96 at 30. The odd 0.2 second is wanted: it
        // leaves a last audio chunk shorter than a second, which makes the 4 chunks expected
        // below.
        ASSERT_EQ(static_cast<LONG>(frames.size()), pal ? 80 : 96);

        for (bool separate : {false, true}) {
            SCOPED_TRACE(std::string(pal ? "PAL" : "NTSC") + (separate ? " reference" : " plain"));
            ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = separate; });
            DvClip clip;
            clip.clipPath = Folders().Path(std::string(pal ? "pal" : "ntsc") + (separate ? "-ref.avi" : ".avi"));
            const DWORD end = WriteClip(clip, frames, separate ? 20 : 0);
            ASSERT_NE(end, 0u);
            ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = FALSE; });

            // The file as written: exact length, RIFF size, one audio chunk per second.
            const std::vector<BYTE> bytes = ReadFile(clip.clipPath);
            ASSERT_EQ(bytes.size(), end);
            // The RIFF size leaves out its own 8-byte header. The fixed offsets after it are the
            // main header's frame count (48) and stream count (56), the video format's image size
            // (200) and the audio format's sample rate (316). In a reference clip the image size
            // is that of a 276-byte record, not of a frame.
            EXPECT_EQ(Dword(bytes, 4), end - 8);
            EXPECT_EQ(Dword(bytes, 48), frames.size());
            EXPECT_EQ(Dword(bytes, 56), 2u);
            EXPECT_EQ(Dword(bytes, 200), separate ? 276u : static_cast<DWORD>(g_dvEngine.geometry.frameSize));
            EXPECT_EQ(Dword(bytes, 316), 48000u);
            EXPECT_EQ(clip.audioChunkCount, 4);
            const DWORD index = clip.writePosition;
            EXPECT_EQ(Fourcc(bytes, index), "idx1");
            // An index entry takes 16 bytes: id, flags, offset and size, four bytes each. With 96
            // frames and 4 audio chunks that makes 1600 bytes.
            EXPECT_EQ(Dword(bytes, index + 4), 16u * (frames.size() + 4));
            // The audio entry follows the entry of the frame that completed its second.
            const std::size_t afterFirstSecond = index + 8 + 16 * fps;
            EXPECT_EQ(Fourcc(bytes, afterFirstSecond), "01wb");
            // The offset field lies 8 bytes into the entry. The audio chunk starts where the
            // second's last frame ends, which is that frame's offset plus its data and its 8-byte
            // chunk header.
            EXPECT_EQ(Dword(bytes, afterFirstSecond + 8), clip.frameOffsets[fps - 1] + clip.videoChunkSize + 8);
            if (separate) {
                const LONGLONG total = static_cast<LONGLONG>(frames.size());
                // Rounds up: 96 frames at 20 to a file need 5 files, the last with 16 frames, and
                // 80 frames need exactly 4.
                const DWORD files = static_cast<DWORD>((total + 19) / 20);
                EXPECT_EQ(files, 5u - (pal ? 1 : 0));
                // Whole chunks; the unbuffered writer's last block is padded.
                for (DWORD n = 0; n < files; ++n) {
                    // An NTSC frame with its chunk header is 120008 bytes, so 20 of them take
                    // 2400160 and the file grows to 37 blocks of 65536, or 2424832 bytes.
                    // CountFramesInFile must not take that padding for frames.
                    const LONGLONG data = std::min<LONGLONG>(20, total - 20 * n) * (g_dvEngine.geometry.frameSize + 8);
                    EXPECT_EQ(GetFileLength(clip.DataFilePath(n)), (data + 65535) / 65536 * 65536) << n;
                    EXPECT_EQ(clip.CountFramesInFile(clip.DataFilePath(n)), std::min<LONGLONG>(20, total - 20 * n));
                }
                // A length of -1 means that there is no such file: the writer must not have
                // started one more after the last frame.
                EXPECT_EQ(GetFileLength(clip.DataFilePath(files)), -1);
            }

            // What standard readers see.
            const std::vector<std::string> streams = FfprobeStreams(clip.clipPath);
            ASSERT_EQ(streams.size(), 2u);
            EXPECT_NE(streams[0].find("codec_type=video"), std::string::npos) << streams[0];
            EXPECT_NE(streams[0].find("codec_tag_string=TDVC"), std::string::npos) << streams[0];
            EXPECT_NE(streams[0].find("nb_frames=" + std::to_string(frames.size())), std::string::npos) << streams[0];
            EXPECT_NE(streams[0].find(pal ? "r_frame_rate=25/1" : "r_frame_rate=2997/100"), std::string::npos)
                << streams[0];
            EXPECT_NE(streams[1].find("codec_name=pcm_s16le"), std::string::npos) << streams[1];
            EXPECT_NE(streams[1].find("sample_rate=48000"), std::string::npos) << streams[1];
            EXPECT_NE(streams[1].find("channels=2"), std::string::npos) << streams[1];
            const std::vector<BYTE> audio = FfmpegAudio(clip.clipPath);
            ASSERT_EQ(audio.size(), pcm.size() * 2);
            EXPECT_EQ(std::memcmp(audio.data(), pcm.data(), audio.size()), 0) << "the 01wb chunks hold the tone";
            if (!separate) {
                const std::vector<std::string> decoded = FfmpegVideoHashes(clip.clipPath, false);
                EXPECT_EQ(decoded.size(), frames.size());
                EXPECT_EQ(decoded, FfmpegVideoHashes(tape_, true)) << "every frame decodes as the tape's does";
            } else {
                // The video chunks of a reference clip hold records instead of pictures, so an
                // outside reader can count its packets but has nothing to decode.
                EXPECT_NE(streams[0].find("nb_read_packets=" + std::to_string(frames.size())), std::string::npos);
            }

            ExpectReadsBack(clip.clipPath, frames);
        }
    }
}

TEST_F(AviFileTest, AMovedReferenceClipFindsItsDataFilesBesideIt)
{
    std::vector<Frame> frames;
    SeparateClip(&frames);
    ASSERT_EQ(mkdir(Folders().Path("moved").c_str(), 0700), 0);
    // After the renames nothing is left at the paths the clip was captured to, so the frames can
    // only come from the files next to the moved AVI.
    for (const char* name : {"clip.avi", "clip.000", "clip.001", "clip.002"})
        ASSERT_EQ(rename(Folders().Path(name).c_str(), (Folders().Path("moved/") + name).c_str()), 0);
    ExpectReadsBack(Folders().Path("moved/clip.avi"), frames);

    // Without its data files it fails with the engine's messages.
    unlink(Folders().Path("moved/clip.001").c_str());
    DvClip reader;
    reader.clipPath = Folders().Path("moved/clip.avi");
    const EngineResult parsed = reader.ParseAviFile();
    EXPECT_EQ(parsed.code, ERROR_FILE_NOT_FOUND) << "the missing source is the cause";
    EXPECT_EQ(parsed.path, Folders().Path("moved/clip.001"));
    // The order matters: the missing data file is reported first and the refused AVI second, while
    // the returned result keeps the data file as the cause.
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "参照元のファイルが見つかりません。\n\n" + Folders().Path("moved/clip.001"));
    EXPECT_EQ(reports[1].message, "このＡＶＩファイルは扱えません。\n\n" + reader.clipPath);
    EXPECT_FALSE(reader.clipFile.IsOpen());
}

TEST_F(AviFileTest, AFrameThatCannotBeReadSaysWhyAndWhere)
{
    DvClip reader;
    reader.clipPath = SeparateClip();
    // Parsed while its files are still whole, so the damage below is met by the frame reads and
    // not by ParseAviFile.
    ASSERT_TRUE(reader.ParseAviFile());
    // Spoilt under the open clip: data file 001 ends inside its second
    // frame (13), before its third (14), and the first chunk of data file
    // 002 (frame 24) is no frame.
    const DWORD chunk = 8 + g_dvEngine.geometry.frameSize;
    // Leaves 180012 bytes. Frame 12 fills 0 to 120008 and is whole, frame 13 would run to 240016
    // and is cut, and frame 14 would start past the end.
    ASSERT_EQ(truncate(Folders().Path("clip.001").c_str(), chunk + chunk / 2), 0);
    std::fstream(Folders().Path("clip.002"), std::ios::binary | std::ios::in | std::ios::out).write("XXXX", 4);

    // Frames run from 0 to 29, so 30 and -1 lie just outside. Such a number is the caller's error
    // and names the clip itself, while damage names the data file. The path is compared only when
    // the read fails.
    struct Case {
        LONG frame;
        DWORD code;
        std::string path;
    } cases[] = {
        {12, ERROR_SUCCESS, Folders().Path("clip.001")},
        {13, ERROR_HANDLE_EOF, Folders().Path("clip.001")},
        {14, ERROR_HANDLE_EOF, Folders().Path("clip.001")},
        {24, ERROR_INVALID_DATA, Folders().Path("clip.002")},
        {30, ERROR_INVALID_PARAMETER, reader.clipPath},
        {-1, ERROR_INVALID_PARAMETER, reader.clipPath},
    };
    Frame got(g_dvEngine.geometry.frameSize);
    for (const Case& c : cases) {
        const EngineResult read = reader.ReadFramePart(c.frame, 0, g_dvEngine.geometry.frameSize, got.data());
        EXPECT_EQ(read.code, c.code) << c.frame;
        if (!read) {
            EXPECT_EQ(read.path, c.path) << c.frame;
        }
    }
    // ReadFramePart hands its failures back and shows no message, leaving that to its caller.
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(AviFileTest, AReferenceClipNamesExactlyItsDataFiles)
{
    std::vector<Frame> frames;
    const std::string path = SeparateClip(&frames);
    ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = FALSE; });
    // Files that only look like its data files are not among them.
    kova::test::WriteFileBytes(Folders().Path("clip.004"), "other");
    // The list comes in file order with full paths. A plain clip and a missing file both give an
    // empty list, and the messages they may cause are dropped at the end.
    EXPECT_EQ(ReferencedFiles(path), (std::vector<std::string>{Folders().Path("clip.000"), Folders().Path("clip.001"),
                                                               Folders().Path("clip.002")}));
    DvClip plain;
    plain.clipPath = Folders().Path("plain.avi");
    ASSERT_NE(WriteClip(plain, frames, 0), 0u);
    EXPECT_TRUE(ReferencedFiles(plain.clipPath).empty());
    EXPECT_TRUE(ReferencedFiles(Folders().Path("none.avi")).empty());
    TakeReports();
}

TEST_F(AviFileTest, ReferenceListsMapFramesWithoutTheirRecords)
{
    std::vector<Frame> frames = TapeFrames(false, 1);
    ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = TRUE; });
    DvClip clip;
    clip.clipPath = Folders().Path("copy.avi");
    const DWORD end = WriteClip(clip, frames, 20);
    ASSERT_NE(end, 0u);
    // Lists after the index, one per data file; the records are spoilt so that
    // only the lists can place the frames.
    std::vector<BYTE> bytes = ReadFile(clip.clipPath);
    // Overwrites the first four bytes of each record, which sits behind the 8-byte chunk header.
    // With the records unreadable, only the lists appended below can tell where a frame lies.
    for (DWORD offset : clip.frameOffsets)
        std::memcpy(&bytes[offset + 8], "XXXX", 4);
    const DWORD chunk = g_dvEngine.geometry.frameSize + 8;
    for (DWORD file = 0; file < 2; ++file) {
        const std::string path = clip.DataFilePath(file);
        // Rounds the name up to a multiple of 4 and always leaves at least one zero after it: 30
        // characters take 32 bytes, 32 take 36.
        const DWORD nameField = static_cast<DWORD>(path.size() + 4) & ~3u;
        const DWORD count = file == 0 ? 20 : 10;
        // One list is a JUNK chunk holding "REFI", the length of the name field, the name, the
        // frame count and one offset for each frame. The fixed parts are 8 bytes of chunk header
        // and three 4-byte values, hence the 8 and the 12; the chunk size written at 4 leaves out
        // the 8.
        std::vector<BYTE> list(8 + nameField + 4 * count + 12);
        const auto put = [&list](std::size_t at, DWORD v) { std::memcpy(&list[at], &v, 4); };
        std::memcpy(&list[0], "JUNK", 4);
        put(4, nameField + 4 * count + 12);
        std::memcpy(&list[8], "REFI", 4);
        put(12, nameField);
        std::memcpy(&list[16], path.data(), path.size());
        put(16 + nameField, count);
        // Frames lie end to end in a data file, so the offsets go 0, 120008, 240016 and so on,
        // starting again from 0 in the second file.
        for (DWORD i = 0; i < count; ++i)
            put(20 + nameField + 4 * i, chunk * i);
        bytes.insert(bytes.end(), list.begin(), list.end());
    }
    std::ofstream(clip.clipPath, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
    ExpectReadsBack(clip.clipPath, frames);
}

TEST_F(AviFileTest, VideoOnlyAndWideClips)
{
    for (bool pal : {false, true}) {
        std::vector<Frame> frames = TapeFrames(pal, 0.2, nullptr, {"--wide"});
        ChangeEngineSettings([&](EngineSettings& s) { s.videoOnly = TRUE; });
        DvClip clip;
        clip.clipPath = Folders().Path(pal ? "wide-pal.avi" : "wide-ntsc.avi");
        ASSERT_NE(WriteClip(clip, frames), 0u);
        ChangeEngineSettings([&](EngineSettings& s) { s.videoOnly = FALSE; });
        const std::vector<BYTE> bytes = ReadFile(clip.clipPath);
        // Without sound the header list holds one stream and ends at 12 + 8 + 200 = 220. The JUNK
        // chunk there has its data from 228 to 330, covering the place where a clip with sound
        // keeps its audio format, at 312 to 328.
        EXPECT_EQ(Dword(bytes, 16), 200u);
        EXPECT_EQ(Dword(bytes, 56), 1u);
        EXPECT_EQ(Fourcc(bytes, 220), "JUNK");
        EXPECT_EQ(Dword(bytes, 224), 102u);
        // The wide picture's width must stand in both the main header (64) and the video format
        // (184); the reader's headerWidth is checked against the same number.
        EXPECT_EQ(Dword(bytes, 64), pal ? 1024u : 856u);
        EXPECT_EQ(Dword(bytes, 184), pal ? 1024u : 856u);
        const std::vector<std::string> streams = FfprobeStreams(clip.clipPath);
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_NE(streams[0].find("codec_type=video"), std::string::npos);

        DvClip reader;
        reader.clipPath = clip.clipPath;
        ASSERT_TRUE(reader.ParseAviFile());
        EXPECT_FALSE(reader.hasAudio);
        EXPECT_EQ(reader.headerWidth, pal ? 1024 : 856);
        EXPECT_EQ(reader.frameCount, static_cast<LONG>(frames.size()));
    }
}

TEST_F(AviFileTest, IndexOffsetsRelativeToMoviAndRepeatedFrames)
{
    const std::string path = SmallAvi("small.avi");
    DvClip clip;
    clip.clipPath = path;
    ASSERT_TRUE(clip.ParseAviFile());
    const std::vector<DWORD> absolute = clip.frameOffsets;
    // The size of the \"movi\" list is at 2040 and counts from the list type at 2044, so the index
    // begins at 2044 plus that size. The clip is closed before its file is patched and is parsed
    // afresh afterwards.
    const DWORD index = Dword(ReadFile(path), 2040) + 2044;
    EXPECT_TRUE(clip.clipFile.Close());

    // Offsets from "movi", as most writers keep them.
    for (DWORD e = 0; e < 4; ++e) {
        const std::size_t at = index + 8 + 16 * e + 8;
        PutDwordAt(path, at, Dword(ReadFile(path), at) - 2044);
    }
    ASSERT_TRUE(clip.ParseAviFile());
    EXPECT_EQ(clip.frameOffsets, absolute);
    EXPECT_TRUE(clip.clipFile.Close());

    // A zero-size entry shows the frame before again.
    PutDwordAt(path, index + 8 + 16 * 2 + 12, 0);
    ASSERT_TRUE(clip.ParseAviFile());
    EXPECT_TRUE(clip.repeatedFrames);
    EXPECT_EQ(clip.frameOffsets[2], clip.frameOffsets[1]);
}

TEST_F(AviFileTest, MalformedFilesAreRefusedWithTheMessage)
{
    const std::string good = SmallAvi("good.avi");
    const std::vector<BYTE> original = ReadFile(good);
    const DWORD index = Dword(original, 2040) + 2044;
    // Each spoil changes a fresh copy of the good file in one place. The single-byte edits hit
    // size fields: b[19] and b[index + 7] are top bytes and make a size huge, b[index + 8 + 12] is
    // the low byte of the first frame's size, and b[28] shrinks the main header to 8 bytes. A zero
    // size in the first entry would mean a repeat with no frame before it.
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> spoil;
    } cases[] = {
        {"cut short", [](std::vector<BYTE>& b) { b.resize(200000); }},
        {"index missing", [index](std::vector<BYTE>& b) { b.resize(index); }},
        {"not RIFF", [](std::vector<BYTE>& b) { std::memcpy(b.data(), "RIFX", 4); }},
        {"hdrl past the end", [](std::vector<BYTE>& b) { b[19] = 0x7F; }},
        {"frame chunk of another size", [index](std::vector<BYTE>& b) { b[index + 8 + 12] = 0x41; }},
        {"first entry repeats nothing", [index](std::vector<BYTE>& b) { std::memset(&b[index + 8 + 12], 0, 4); }},
        {"index size past the end", [index](std::vector<BYTE>& b) { b[index + 7] = 0x10; }},
        {"no frames", [index](std::vector<BYTE>& b) { std::memset(&b[index + 4], 0, 4); }},
        {"avih cut", [](std::vector<BYTE>& b) { b[28] = 8; }},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = original;
        c.spoil(bytes);
        const std::string path = Folders().Path(std::string("bad-") + c.what + ".avi");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        DvClip clip;
        clip.clipPath = path;
        EXPECT_FALSE(clip.ParseAviFile()) << c.what;
        // A refused file must leave no frames behind in the clip and give exactly one message,
        // shown as information and not as an error.
        EXPECT_EQ(clip.frameCount, 0) << c.what;
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << c.what;
        EXPECT_EQ(reports[0].message, "このＡＶＩファイルは扱えません。\n\n" + path);
        EXPECT_EQ(reports[0].type & MB_ICONMASK, MB_ICONINFORMATION);
    }

    // Audio that is not 16-bit stereo PCM at a DV rate: the clip opens without audio.
    for (auto spoil : {std::pair<std::size_t, BYTE>{314, 6}, {312, 3}, {326, 24}, {314, 1}}) {
        std::vector<BYTE> bytes = original;
        bytes[spoil.first] = spoil.second;
        const std::string path = Folders().Path("odd-audio.avi");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        DvClip clip;
        clip.clipPath = path;
        ASSERT_TRUE(clip.ParseAviFile()) << spoil.first;
        EXPECT_FALSE(clip.hasAudio) << spoil.first;
        EXPECT_EQ(clip.audioRefillSize, 0u);
    }
}

TEST_F(AviFileTest, BrokenReferenceRecordsAreRefused)
{
    std::vector<Frame> frames = TapeFrames(false, 0.2);
    ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = TRUE; });
    DvClip clip;
    clip.clipPath = Folders().Path("ref.avi");
    ASSERT_NE(WriteClip(clip, frames), 0u);
    const std::vector<BYTE> original = ReadFile(clip.clipPath);
    // The record begins after the 8-byte chunk header, which puts the chunk's size field at record
    // - 4. Setting its two low bytes to 0xFF and 0x7F claims 32767 bytes, far more than a record
    // has.
    const DWORD record = clip.frameOffsets[0] + 8;
    const DWORD size = clip.videoChunkSize;
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> spoil;
    } cases[] = {
        {"no terminator", [=](std::vector<BYTE>& b) { std::memset(&b[record + 16], 'x', size - 16); }},
        {"record longer than its field", [=](std::vector<BYTE>& b) { b[record - 4] = 0xFF; b[record - 3] = 0x7F; }},
        {"not a record", [=](std::vector<BYTE>& b) { b[record] = 'X'; }},
        {"offset into nothing", [=](std::vector<BYTE>& b) { b[record + 7] = 0x7F; }},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bytes = original;
        c.spoil(bytes);
        std::ofstream(clip.clipPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        DvClip reader;
        reader.clipPath = clip.clipPath;
        const EngineResult parsed = reader.ParseAviFile();
        // Damage may show at either of two points: ParseAviFile refuses the clip and names it, or
        // the clip opens and reading the frame fails. Both are accepted; a frame that reads back
        // is not.
        if (parsed) {
            // The record parsed, but what it points at is no frame.
            Frame got(g_dvEngine.geometry.frameSize);
            EXPECT_FALSE(reader.ReadRawFrame(0, got.data())) << c.what;
        } else {
            EXPECT_EQ(parsed.code, ERROR_INVALID_DATA) << c.what;
            EXPECT_EQ(parsed.path, clip.clipPath) << c.what;
        }
        TakeReports();
    }
}

TEST_F(AviFileTest, FourChannelCaptureWritesTheSecondPairToAWaveFile)
{
    UseStandard(false);
    tape_ = MakeTape(Folders().Path("t.dv"), false, 1.1);
    std::vector<Frame> frames = ReadFrames(tape_, g_dvEngine.geometry.frameSize);
    DvClip packer;
    packer.workingAudioRate = 32000;
    g_dvEngine.lockedAudio = TRUE;
    std::vector<std::int16_t> second;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const LONG n = packer.SamplesInFrame(static_cast<LONG>(f));
        const std::vector<std::int16_t> a = Tone(0, n, 32000);
        // The second pair's tone goes on from frame to frame, so a lost or swapped frame would
        // show in the WAVE file. AudioOffsetOfFrame counts bytes, and dividing by 4 turns them
        // into sample frames.
        const std::vector<std::int16_t> b = Tone(packer.AudioOffsetOfFrame(static_cast<LONG>(f), 32000) / 4, n, 32000);
        std::copy(a.begin(), a.end(), packer.frameSamples);
        std::copy(b.begin(), b.end(), packer.secondPair);
        packer.PackFrameAudio(static_cast<LONG>(f), frames[f].data(), TRUE, n, 32000);
        for (std::int16_t v : b)
            second.push_back(Expand12BitSample(Compress12BitSample(v)));
    }
    DvClip clip;
    clip.clipPath = Folders().Path("four.avi");
    clip.captureWave = TRUE;
    // The WAVE file must be open before the first frame is written, because AppendCaptureWave
    // refuses to work without it.
    ASSERT_TRUE(clip.OpenCaptureWave());
    ASSERT_NE(WriteClip(clip, frames), 0u);

    CNoBufferingFile wave;
    ASSERT_TRUE(wave.Open(Folders().Path("four.wav"), CNoBufferingFile::modeRead));
    WaveFormat format;
    DWORD start = 0;
    DWORD size = 0;
    ASSERT_TRUE(ParseWaveHeader(wave, format, start, size));
    EXPECT_EQ(format.samplesPerSec, 32000u);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(start, 44u);
    ASSERT_EQ(size, second.size() * 2);
    const std::vector<BYTE> bytes = ReadFile(Folders().Path("four.wav"));
    // The length has to be exact: the writer pads its last block, and finishing the file cuts that
    // padding off again.
    EXPECT_EQ(bytes.size(), 44 + size);
    EXPECT_EQ(std::memcmp(bytes.data() + 44, second.data(), size), 0);
    const std::vector<std::string> streams = FfprobeStreams(Folders().Path("four.wav"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NE(streams[0].find("sample_rate=32000"), std::string::npos);

    // Two-channel audio leaves the WAVE file empty, and it goes.
    std::vector<Frame> plain = TapeFrames(false, 0.2);
    DvClip other;
    other.clipPath = Folders().Path("two.avi");
    other.captureWave = TRUE;
    ASSERT_TRUE(other.OpenCaptureWave());
    ASSERT_NE(WriteClip(other, plain), 0u);
    EXPECT_FALSE(FileExists(Folders().Path("two.wav")));
}

// A parallel WAVE file whose end fails says why and where, and what stays
// of it is a WAVE file whose header claims exactly the data on the disk.
TEST_F(AviFileTest, AParallelWaveWhoseEndFailsSaysWhyAndLeavesAWholeFile)
{
    const DWORD block = CNoBufferingFile::kWindowSize;
    // In the first case two blocks reach the disk, so the header must claim 2 * block - 44 bytes.
    // In the second not even the header arrives, and the file is removed. In both, the disk-full
    // code from the close wins over what finishing returns. In the third the close still succeeds
    // on the deleted file, and opening it again for the patch fails.
    const struct Case {
        const char* what;
        DWORD bytes;    // appended after the header
        LONGLONG space; // what the disk takes then (-1: all)
        bool removed;   // the file is deleted under the writer
        DWORD code;
        LONGLONG kept; // the file's length after, -1: no file
    } cases[] = {
        {"the last block finds the disk full", 2 * block + 4000, 2 * block, false, ERROR_DISK_FULL, 2 * block},
        {"no block reaches the disk", 4000, 0, false, ERROR_DISK_FULL, -1},
        {"the file is gone before its header is patched", 4000, -1, true, ERROR_FILE_NOT_FOUND, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> data(c.bytes);
        // Neighbouring bytes differ and the pattern repeats only after 256, so data that is
        // shifted by a few bytes does not pass the comparison below.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<BYTE>(i * 7 + 3);
        DvClip clip;
        clip.clipPath = Folders().Path("pair.avi");
        clip.workingAudioRate = 32000;
        ASSERT_TRUE(clip.OpenCaptureWave());
        // The limit is set after opening, when the header is still in the writer's buffer. The
        // append succeeds in each case, since what does not fit waits in the buffer until the
        // close.
        SimulateDiskSpace(c.space);
        ASSERT_TRUE(clip.AppendCaptureWave(data.data(), c.bytes));
        if (c.removed) {
            ASSERT_EQ(unlink(clip.wavePath.c_str()), 0);
        }
        const EngineResult finished = clip.FinishCaptureWave();
        SimulateDiskSpace(-1);
        EXPECT_EQ(finished.code, c.code);
        EXPECT_EQ(finished.path, Folders().Path("pair.wav"));
        EXPECT_FALSE(clip.waveOpen);
        ASSERT_EQ(GetFileLength(clip.wavePath), c.kept);
        if (c.kept < 0)
            continue;
        const std::vector<BYTE> bytes = ReadFile(clip.wavePath);
        const DWORD held = static_cast<DWORD>(c.kept) - 44;
        EXPECT_EQ(held % 4, 0u) << "whole sample frames";
        EXPECT_EQ(Dword(bytes, 4), held + 36);
        EXPECT_EQ(Dword(bytes, 24), 32000u);
        EXPECT_EQ(Dword(bytes, 40), held);
        EXPECT_EQ(clip.waveDataSize, held);
        EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.end(), data.begin()));
    }
    EXPECT_TRUE(TakeReports().empty()) << "the callers report these";
}

TEST_F(AviFileTest, WaveReaderRefusesWhatIsNotSixteenBitPcm)
{
    // The cause and the data size; a refused file is named.
    const auto parse = [](const std::string& path) {
        CNoBufferingFile f;
        EXPECT_TRUE(f.Open(path, CNoBufferingFile::modeRead));
        WaveFormat format;
        DWORD start = 0;
        DWORD size = 0;
        const EngineResult parsed = ParseWaveHeader(f, format, start, size);
        EXPECT_TRUE(parsed || parsed.path == path);
        return std::make_pair(parsed.code, size);
    };
    // Builds a WAVE file in memory around the values given. The LIST chunk has an odd size of 3
    // and one pad byte, so the reader must round up to find the next chunk at 24. The format chunk
    // is 18 bytes, of which the reader takes 16 and steps over the rest by the chunk's size.
    // dataSize is what the header claims, actual what follows it.
    const auto wave = [this, &parse](WORD tag, WORD channels, WORD bits, DWORD dataSize, std::size_t actual, bool withFormat) {
        std::vector<BYTE> b;
        const auto put32 = [&b](DWORD v) { for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> 8 * i)); };
        const auto put16 = [&b](WORD v) { b.push_back(BYTE(v)); b.push_back(BYTE(v >> 8)); };
        b.insert(b.end(), {'R', 'I', 'F', 'F'});
        // The RIFF size is left at 0, as ParseWaveHeader checks the two tags around it but not the
        // size itself.
        put32(0);
        b.insert(b.end(), {'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T'});
        put32(3);
        b.insert(b.end(), {'a', 'b', 'c', 0});
        if (withFormat) {
            b.insert(b.end(), {'f', 'm', 't', ' '});
            put32(18);
            put16(tag);
            put16(channels);
            put32(48000);
            put32(48000 * channels * bits / 8);
            put16(WORD(channels * bits / 8));
            put16(bits);
            put16(0);
        }
        b.insert(b.end(), {'d', 'a', 't', 'a'});
        put32(dataSize);
        b.resize(b.size() + actual, 1);
        const std::string path = Folders().Path("t.wav");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return parse(path);
    };
    EXPECT_EQ(wave(1, 2, 16, 400, 400, true), std::make_pair(ERROR_SUCCESS, DWORD(400)));
    EXPECT_EQ(wave(1, 1, 16, 400, 400, true), std::make_pair(ERROR_SUCCESS, DWORD(400)));
    // The claim is far beyond the file, so the 1001 bytes held are used, and 1001 % 4 = 1 is taken
    // off to end on a whole stereo sample frame.
    EXPECT_EQ(wave(1, 2, 16, 0xFFFFFFF0u, 1001, true), std::make_pair(ERROR_SUCCESS, DWORD(1000))) << "cut to the file";
    EXPECT_EQ(wave(3, 2, 16, 400, 400, true).first, ERROR_INVALID_DATA);
    EXPECT_EQ(wave(1, 6, 16, 400, 400, true).first, ERROR_INVALID_DATA);
    EXPECT_EQ(wave(1, 2, 24, 400, 400, true).first, ERROR_INVALID_DATA);
    // Without a format chunk the data chunk is met before the format is known, which is refused
    // even though the data itself is there.
    EXPECT_EQ(wave(1, 2, 16, 400, 400, false).first, ERROR_INVALID_DATA);

    // Not a WAVE file at all, and one cut inside its chunks.
    const std::string path = Folders().Path("not.wav");
    // The lengths are given because the strings contain zero bytes. The first fails on its opening
    // tag; the second has only 5 of the 8 bytes of its first chunk header.
    for (const std::string& bytes : {std::string("RIFX\0\0\0\0WAVE", 12), std::string("RIFF\0\0\0\0WAVEfmt \x10", 17)}) {
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_EQ(parse(path).first, ERROR_INVALID_DATA) << bytes.size();
    }
}

TEST_F(AviFileTest, WriteFailuresNameTheirCauseAndTheFile)
{
    const std::vector<Frame> frames = TapeFrames(false, 1);
    const struct Case {
        const char* what;
        BOOL separate;
        LONGLONG space;       // what the disk takes after the header
        const char* failedIn; // the file the cause names
        DWORD perDataFile;    // frames a data file holds; 0: as the writer sets it
    } cases[] = {
        {"plain capture", FALSE, 65536, "clip.avi", 0},
        {"separate capture", TRUE, 3 * 65536, "clip.000", 0},
        // Two frames fill three blocks; the fourth, the file's last, is
        // written as the full file closes for the next.
        {"separate capture, the full data file's last block", TRUE, 3 * 65536, "clip.000", 2},
    };
    for (const Case& c : cases) {
        // Each case captures under the same name with a disk that takes only whole blocks up to
        // its limit. With two frames to a data file, 240016 bytes are written: three blocks hold
        // 196608, and the remaining 43408 wait for the close.
        ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = c.separate; });
        DvClip clip;
        clip.clipPath = Folders().Path("clip.avi");
        ASSERT_TRUE(clip.clipFile.Open(clip.clipPath, CNoBufferingFile::modeWrite));
        ASSERT_TRUE(clip.WriteAviHeader());
        clip.PrepareAviWrite(2048);
        if (c.perDataFile)
            clip.maxFramesPerDataFile = c.perDataFile;
        SimulateDiskSpace(c.space);
        EngineResult written;
        // Stops at the first failure, so that written keeps its code and path instead of those of
        // a later call.
        for (const Frame& f : frames)
            if (!(written = clip.WriteVideoChunk(f.data())))
                break;
        SimulateDiskSpace(-1);
        EXPECT_EQ(written.code, ERROR_DISK_FULL) << c.what;
        EXPECT_EQ(written.path, Folders().Path(c.failedIn)) << c.what;
        // What the full disk refused is gone: the files are only let go.
        (void)clip.clipFile.Close();
        (void)clip.dataFile.Close();
        // The cases share one folder and one clip name, so the data files of one must be gone
        // before the next begins.
        clip.DeleteDataFiles();
    }

    DvClip gone;
    gone.clipPath = Folders().Path("gone.avi");
    const EngineResult finished = gone.FinishAviFile(4096);
    EXPECT_EQ(finished.code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(finished.path, gone.clipPath);

    // A plain file stands where the path needs a folder. The error is then a bad path, not a
    // missing file, and names the WAVE file that could not be made. The clip's waveOpen stays
    // FALSE, so the append is refused before it looks at the samples.
    std::ofstream(Folders().Path("file")) << "not a folder";
    DvClip wave;
    wave.clipPath = Folders().Path("file/clip.avi");
    const EngineResult opened = wave.OpenCaptureWave();
    EXPECT_EQ(opened.code, ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(opened.path, Folders().Path("file/clip.wav"));
    EXPECT_EQ(wave.AppendCaptureWave(frames[0].data(), 4).code, ERROR_INVALID_HANDLE) << "nothing is open to append to";
    EXPECT_TRUE(TakeReports().empty()) << "the callers report these";
}

TEST_F(AviFileTest, UnlockedNtscAudioIsMeasured)
{
    UseStandard(false);
    tape_ = MakeTape(Folders().Path("u.dv"), false, 3);
    std::vector<Frame> frames = ReadFrames(tape_, g_dvEngine.geometry.frameSize);
    DvClip packer;
    packer.workingAudioRate = 48000;
    g_dvEngine.lockedAudio = FALSE;
    // With unlocked audio the count differs between frames, and only the total over 30 frames is
    // fixed.
    g_dvEngine.cameraAudio = 1; // 48057 samples in 30 frames
    LONG fewest = 1 << 30, most = 0; // of the 90 frames measured
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const LONG n = packer.SamplesInFrame(static_cast<LONG>(f));
        if (f < 90) {
            fewest = std::min(fewest, n);
            most = std::max(most, n);
        }
        // The samples' values do not matter here, only how many each frame holds, so a constant
        // will do.
        std::fill(packer.frameSamples, packer.frameSamples + 2 * n, 100);
        packer.PackFrameAudio(static_cast<LONG>(f), frames[f].data(), TRUE, n, 48000);
    }
    // Set back before the clip is written and measured, so that the 48057 expected below has to
    // come from the frames and not from this setting.
    g_dvEngine.cameraAudio = 0;
    DvClip clip;
    clip.clipPath = Folders().Path("unlocked.avi");
    ASSERT_NE(WriteClip(clip, frames), 0u);
    DvClip reader;
    reader.clipPath = clip.clipPath;
    reader.settings.adjustPlayAudio = 1;
    ASSERT_TRUE(reader.ParseAviFile());
    EXPECT_TRUE(reader.wasCaptureFile);
    reader.MeasureAudioRate();
    ASSERT_TRUE(reader.measuredAudio);
    EXPECT_EQ(reader.measuredPer30[0], 48057);
    // After 30 frames the offset is 48057 sample frames of 4 bytes, or 192228. A reader that
    // assumed the nominal 48000 would give 192000 and drift further with each second.
    EXPECT_EQ(reader.AudioOffsetOfFrame(30, 48000), 4u * 48057);
    // The figure for the lower rate is scaled from the measured one and its fraction dropped:
    // 48057 * 0.66666 is about 32037.7, which gives 32037.
    EXPECT_EQ(reader.measuredPer30[2], static_cast<LONG>(48057 * 0.66666));
    // Makes sure that the counts really varied; with equal counts the two checks after it could
    // not tell the low limit from the high one.
    EXPECT_LT(fewest, most);
    EXPECT_EQ(reader.measuredLow, fewest);
    EXPECT_EQ(reader.measuredHigh, most);

    reader.settings.adjustPlayAudio = 0;
    // Measuring again with the setting off must also clear the earlier result, not just skip the
    // work.
    reader.MeasureAudioRate();
    EXPECT_FALSE(reader.measuredAudio);
}
