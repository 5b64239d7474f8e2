#include "avitest.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

using namespace mediatest;

// Writes stop at a file size limit, as they stop on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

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
        EXPECT_GE(TakeDialogs().size(), 1u) << "the persistent write error was shown";
        clip.clipFile.Close();
        TakeDialogs();
        written = GetFileLength(clip.clipPath);
        EXPECT_LT(LONGLONG(clip.writePosition), written + 65536);
        end = clip.RecoverAviIndex();
    }
    EXPECT_EQ(clip.frameCount, 60);
    ExpectRepaired(clip, end, written, frames, pcm);
}

TEST_F(AviRecoveryTest, ASeparateCaptureGivesUpFramesOfItsDataFiles)
{
    std::vector<std::int16_t> pcm;
    std::vector<Frame> frames = Frames(pcm);
    g_dvEngine.separateCapture = TRUE;
    DvClip clip;
    clip.clipPath = Folders().Path("sep.avi");
    DWORD end = 0;
    LONGLONG written = 0;
    {
        // 137 blocks of the data file: 74 whole frames.
        FileSizeLimit limit(137 * 65536);
        ASSERT_EQ(WriteClip(clip, frames), 0u);
        TakeDialogs();
        clip.dataFile.Close();
        TakeDialogs();
        clip.RemoveLastDataFileFrame();
        clip.clipFile.Close();
        written = 0x7FFFFFFF;
        end = clip.RecoverAviIndex();
    }
    g_dvEngine.separateCapture = FALSE;
    // 74 frames reached the data file, the last is given up, one more makes
    // room for the index: two whole seconds stay.
    EXPECT_EQ(clip.frameCount, 60);
    EXPECT_EQ(GetFileLength(clip.DataFilePath(0)), 60LL * 120008);
    EXPECT_EQ(GetFileLength(clip.DataFilePath(1)), -1);
    ExpectRepaired(clip, end, written, frames, pcm);
}

TEST_F(AviRecoveryTest, WithoutAudioOnlyFramesThatReachedTheDiskStay)
{
    std::vector<std::int16_t> pcm;
    std::vector<Frame> frames = Frames(pcm);
    g_dvEngine.videoOnly = TRUE;
    DvClip clip;
    clip.clipPath = Folders().Path("video.avi");
    DWORD end = 0;
    LONGLONG written = 0;
    {
        FileSizeLimit limit(128 * 65536);
        ASSERT_EQ(WriteClip(clip, frames), 0u);
        clip.clipFile.Close();
        TakeDialogs();
        written = GetFileLength(clip.clipPath);
        // The last frame the writer took lies partly in the block that failed.
        ASSERT_GT(LONGLONG(clip.frameOffsets.back()) + 120008, written);
        end = clip.RecoverAviIndex();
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
    EXPECT_EQ(clip.RecoverAviIndex(), 0u);
    EXPECT_EQ(clip.frameCount, 0);
}
