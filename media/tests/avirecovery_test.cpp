#include "avitest.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace mediatest;

class AviRecoveryTest : public MediaTest {
protected:
    std::vector<Frame> Frames(std::vector<std::int16_t>& pcm)
    {
        const std::string tape = MakeTape(Folders().Path("tape.dv"), false, 5);
        std::vector<Frame> frames = ReadFrames(tape, g_dvEngine.geometry.frameSize);
        pcm = PackTone(frames);
        return frames;
    }
    // The repaired clip: whole seconds, every frame and its tone readable.
    void ExpectRepaired(DvClip& clip, DWORD end, LONGLONG writtenBefore, const std::vector<Frame>& frames,
                        const std::vector<std::int16_t>& pcm)
    {
        ASSERT_GT(end, 0u);
        EXPECT_LE(LONGLONG(end), writtenBefore) << "the index lies inside the bytes already written";
        ASSERT_GT(clip.frameCount, 0);
        EXPECT_EQ(clip.frameCount % 30, 0);
        EXPECT_EQ(clip.audioChunkCount, clip.frameCount / 30);
        ASSERT_TRUE(clip.FinishAviFile(end));
        EXPECT_EQ(GetFileLength(clip.clipPath), LONGLONG(end));

        ExpectReadsBack(clip.clipPath, frames, clip.frameCount);
        const std::vector<std::string> streams = FfprobeStreams(clip.clipPath);
        ASSERT_EQ(streams.size(), 2u);
        EXPECT_NE(streams[0].find("nb_read_packets=" + std::to_string(clip.frameCount)), std::string::npos)
            << streams[0];
        const std::vector<BYTE> audio = FfmpegAudio(clip.clipPath);
        ASSERT_LE(audio.size(), pcm.size() * 2);
        ASSERT_GT(audio.size(), 0u);
        EXPECT_EQ(std::memcmp(audio.data(), pcm.data(), audio.size()), 0);
    }
    // A separate capture that stops on a full data file, its last frame
    // given up; then prepare runs and the index is recovered.
    EngineResult RecoverSeparateCapture(DvClip& clip, const std::vector<Frame>& frames,
                                        const std::function<void()>& prepare, DWORD& end)
    {
        ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = TRUE; });
        clip.clipPath = Folders().Path("sep.avi");
        EngineResult recovered;
        {
            // 137 blocks of the data file: 74 whole frames.
            FileSizeLimit limit(137 * 65536);
            EXPECT_EQ(WriteClip(clip, frames), 0u);
            TakeReports();
            // Under the limit a close may fail as the capture's own does.
            (void)clip.dataFile.Close();
            TakeReports();
            clip.RemoveLastDataFileFrame();
            (void)clip.clipFile.Close();
            prepare();
            recovered = clip.RecoverAviIndex(end);
        }
        ChangeEngineSettings([&](EngineSettings& s) { s.separateCapture = FALSE; });
        return recovered;
    }
};

} // namespace

TEST_F(AviRecoveryTest, ADiskFullCaptureKeepsWholeSecondsThatReachedTheDisk)
{
    std::vector<std::int16_t> pcm;
    std::vector<Frame> frames = Frames(pcm);
    DvClip clip;
    clip.clipPath = Folders().Path("full.avi");
    DWORD end = 0;
    LONGLONG written = 0;
    {
        // 128 blocks: 2.2 seconds of frames and audio.
        FileSizeLimit limit(128 * 65536);
        ASSERT_EQ(WriteClip(clip, frames), 0u) << "the capture must fail";
        EXPECT_GE(TakeReports().size(), 1u) << "the persistent write error was shown";
        (void)clip.clipFile.Close(); // under the limit too
        TakeReports();
        written = GetFileLength(clip.clipPath);
        EXPECT_LT(LONGLONG(clip.writePosition), written + 65536);
        EXPECT_TRUE(clip.RecoverAviIndex(end));
    }
    EXPECT_EQ(clip.frameCount, 60);
    ExpectRepaired(clip, end, written, frames, pcm);
}

TEST_F(AviRecoveryTest, ASeparateCaptureGivesUpFramesOfItsDataFiles)
{
    std::vector<std::int16_t> pcm;
    std::vector<Frame> frames = Frames(pcm);
    DvClip clip;
    DWORD end = 0;
    EXPECT_TRUE(RecoverSeparateCapture(clip, frames, [] {}, end));
    // 74 frames reached the data file, the last is given up, one more makes
    // room for the index: two whole seconds stay.
    EXPECT_EQ(clip.frameCount, 60);
    EXPECT_EQ(GetFileLength(clip.DataFilePath(0)), 60LL * 120008);
    EXPECT_EQ(GetFileLength(clip.DataFilePath(1)), -1);
    ExpectRepaired(clip, end, 0x7FFFFFFF, frames, pcm);
}

TEST_F(AviRecoveryTest, ADataFileThatCannotBeShortenedGivesNoIndex)
{
    std::vector<std::int16_t> pcm;
    std::vector<Frame> frames = Frames(pcm);
    DvClip clip;
    // The data file's bytes move into memory sealed against shrinking, so
    // that cutting it to the kept frames fails.
    int sealed = -1;
    LONGLONG before = 0;
    DWORD end = 1;
    const EngineResult recovered = RecoverSeparateCapture(clip, frames, [&] {
        const std::string path = clip.DataFilePath(0);
        before = GetFileLength(path);
        sealed = memfd_create("data", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        ASSERT_GE(sealed, 0);
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(write(sealed, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ASSERT_EQ(fcntl(sealed, F_ADD_SEALS, F_SEAL_SHRINK), 0);
        ASSERT_EQ(unlink(path.c_str()), 0);
        ASSERT_EQ(symlink(("/proc/self/fd/" + std::to_string(sealed)).c_str(), path.c_str()), 0);
    }, end);
    EXPECT_EQ(end, 0u) << "no index that leaves frames of the data file unnamed";
    EXPECT_FALSE(recovered.Ok()) << "the failed cut is the cause";
    EXPECT_EQ(recovered.path, clip.DataFilePath(0));
    EXPECT_EQ(clip.frameCount, 0);
    EXPECT_EQ(GetFileLength(clip.DataFilePath(0)), before) << "the data file is as it was";
    if (sealed >= 0)
        close(sealed);
}

TEST_F(AviRecoveryTest, WithoutAudioOnlyFramesThatReachedTheDiskStay)
{
    std::vector<std::int16_t> pcm;
    std::vector<Frame> frames = Frames(pcm);
    ChangeEngineSettings([&](EngineSettings& s) { s.videoOnly = TRUE; });
    DvClip clip;
    clip.clipPath = Folders().Path("video.avi");
    DWORD end = 0;
    LONGLONG written = 0;
    {
        FileSizeLimit limit(128 * 65536);
        ASSERT_EQ(WriteClip(clip, frames), 0u);
        (void)clip.clipFile.Close(); // under the limit too
        TakeReports();
        written = GetFileLength(clip.clipPath);
        // The last frame the writer took lies partly in the block that failed.
        ASSERT_GT(LONGLONG(clip.frameOffsets.back()) + 120008, written);
        EXPECT_TRUE(clip.RecoverAviIndex(end));
    }
    ASSERT_GT(end, 0u);
    EXPECT_LE(LONGLONG(end), written);
    EXPECT_EQ(clip.frameCount, LONG((written - 2048) / 120008));
    ASSERT_TRUE(clip.FinishAviFile(end));
    ExpectReadsBack(clip.clipPath, frames, clip.frameCount);
}

TEST_F(AviRecoveryTest, NothingToKeep)
{
    std::vector<std::int16_t> pcm;
    std::vector<Frame> frames = Frames(pcm);
    frames.resize(1);
    DvClip clip;
    clip.clipPath = Folders().Path("one.avi");
    ASSERT_NE(WriteClip(clip, frames), 0u);
    DWORD end = 1;
    EXPECT_TRUE(clip.RecoverAviIndex(end)) << "too little to keep is no failure";
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(clip.frameCount, 0);
}

// A full disk that takes the frames but not the index: the index's own
// write fails where it runs into a block of its own, else the clip file's
// close, which writes the block it ends in. Either says why, and where.
TEST_F(AviRecoveryTest, AnIndexThatFindsTheDiskFullSaysWhy)
{
    struct Case {
        const char* name;
        LONG frames; // 2048 + frames × 120008 bytes before the index
        bool intoNextBlock;
    };
    const Case cases[] = {
        {"the index's write", 95, true},
        {"the close", 30, false},
    };
    std::vector<std::int16_t> pcm;
    const std::vector<Frame> frames = Frames(pcm);
    ChangeEngineSettings([&](EngineSettings& s) { s.videoOnly = TRUE; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DvClip clip;
        clip.clipPath = Folders().Path(std::string(c.name) + ".avi");
        ASSERT_TRUE(clip.clipFile.Open(clip.clipPath, CNoBufferingFile::modeWrite));
        ASSERT_TRUE(clip.WriteAviHeader());
        clip.PrepareAviWrite(2048);
        for (LONG n = 0; n < c.frames; ++n)
            ASSERT_TRUE(clip.WriteVideoChunk(frames[n].data()));
        const DWORD block = CNoBufferingFile::kWindowSize;
        const DWORD onDisk = clip.writePosition / block * block;
        const DWORD indexSize = 8 + 16 * static_cast<DWORD>(c.frames);
        ASSERT_EQ(clip.writePosition - onDisk + indexSize >= block, c.intoNextBlock);

        DWORD end = 1;
        EngineResult indexed;
        EngineResult closed;
        {
            // The limit cuts the block's unbuffered write short at a sector's
            // end, as a full disk does; inside a sector a file system with
            // direct writes refuses the write as unaligned instead.
            FileSizeLimit limit(onDisk + 4096);
            indexed = clip.WriteAviIndex(end);
            closed = clip.clipFile.Close();
        }
        const EngineResult& cause = c.intoNextBlock ? indexed : closed;
        EXPECT_EQ(cause.code, ERROR_DISK_FULL);
        EXPECT_EQ(cause.path, clip.clipPath);
        EXPECT_EQ(end, c.intoNextBlock ? 0u : clip.writePosition + indexSize);
    }
}
