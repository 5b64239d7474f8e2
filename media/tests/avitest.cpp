/*
 * Supplies the AVI tests with DV frames of known content, writes them through a DvClip and reads
 * the result back. PackTone puts a continuous tone into the frames and returns the same samples,
 * WriteClip stores frames, audio and index in the order a clip needs, and the reading helpers
 * fetch the content through the engine's own parser or through ffmpeg and ffprobe, whose output
 * the tests compare. The engine settings and geometry are process-wide, so a test sets them before
 * it calls in here.
 */
#include "avitest.h"

#include "media/packedit.h"
#include "sim/tape.h"

#include <cmath>
#include <csignal>
#include <sstream>

namespace mediatest {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // By default a write past the limit raises SIGXFSZ, which ends the process; ignored, the write
    // fails with an error the engine can report. The signal stays ignored after the limit is
    // lifted.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit moves: an unprivileged process could not raise a lowered hard limit
    // again in the destructor.
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

// An NTSC frame is 10 sequences of 150 blocks of 80 bytes. The first 6 blocks of a sequence carry
// no picture, and from there one block in 16 (6, 22, 38 and so on) is audio. That leaves 135
// blocks of 77 bytes after their 3-byte IDs, 103950 bytes a frame.
std::vector<BYTE> NtscVideoPayload(const Frame& frame)
{
    std::vector<BYTE> out;
    for (std::size_t s = 0; s < 10; ++s)
        for (std::size_t k = 6; k < 150; ++k)
            if ((k - 6) % 16 != 0)
                out.insert(out.end(), frame.begin() + s * 12000 + k * 80 + 3, frame.begin() + s * 12000 + k * 80 + 80);
    return out;
}

bool StampNtscFrame(Frame& frame, std::size_t n, std::int16_t left, std::int16_t right)
{
    DrawTextIntoDvFrame(2, 2, std::to_string(n), frame.data());
    // The count depends on n, since 48000 Hz at 29.97 frames per second gives about 1601.6 samples
    // a frame, not a whole number.
    const int count = sim::dv_audio_samples_in_frame(sim::VideoStandard::NTSC, 48000, static_cast<std::int64_t>(n));
    std::vector<std::int16_t> samples(2 * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        samples[2 * static_cast<std::size_t>(i)] = left;
        samples[2 * static_cast<std::size_t>(i) + 1] = right;
    }
    return sim::write_audio(frame.data(), sim::VideoStandard::NTSC, 48000, samples.data(), count);
}

// Phase follows the absolute sample number, so pieces made frame by frame join without a jump. The
// channels differ in pitch, level and sign, which exposes a swap: at 48000 Hz sample 12 is 12000
// on the left and -6364 on the right.
std::vector<std::int16_t> Tone(LONG from, LONG n, double rate)
{
    std::vector<std::int16_t> pcm(2 * static_cast<std::size_t>(n));
    for (LONG i = 0; i < n; ++i) {
        const double t = (from + i) / rate;
        pcm[2 * i] = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * M_PI * 1000 * t)));
        pcm[2 * i + 1] = static_cast<std::int16_t>(std::lround(-9000 * std::sin(2 * M_PI * 1500 * t)));
    }
    return pcm;
}

std::vector<std::int16_t> PackTone(std::vector<Frame>& frames)
{
    DvClip packer;
    packer.workingAudioRate = 48000;
    // The engine's flag is shared, so it is put back once the frames are packed.
    const BOOL locked = g_dvEngine.lockedAudio;
    g_dvEngine.lockedAudio = TRUE;
    std::vector<std::int16_t> all;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const LONG frame = static_cast<LONG>(f);
        const LONG n = packer.SamplesInFrame(frame);
        // The offset is in bytes; a stereo pair of 16-bit samples takes 4.
        const std::vector<std::int16_t> pcm = Tone(packer.AudioOffsetOfFrame(frame, 48000) / 4, n, 48000);
        std::copy(pcm.begin(), pcm.end(), packer.frameSamples);
        packer.PackFrameAudio(frame, frames[f].data(), TRUE, n, 48000);
        all.insert(all.end(), pcm.begin(), pcm.end());
    }
    g_dvEngine.lockedAudio = locked;
    return all;
}

// Returns the end position of the finished clip, or 0 on failure. A failed write returns at once
// with the files still open, so the caller can close them and try a recovery.
DWORD WriteClip(DvClip& clip, const std::vector<Frame>& frames, DWORD maxPerFile)
{
    if (!clip.clipFile.Open(clip.clipPath, CNoBufferingFile::modeWrite) || !clip.WriteAviHeader())
        return 0;
    clip.PrepareAviWrite(2048);
    if (maxPerFile)
        clip.maxFramesPerDataFile = maxPerFile;
    const LONG fps = g_dvEngine.geometry.framesPerSecond;
    std::vector<BYTE> second;
    LONG inSecond = 0;
    for (const Frame& f : frames) {
        if (!clip.WriteVideoChunk(f.data()))
            return 0;
        const LONG bytes = clip.ExtractFrameAudio(f.data(), TRUE);
        if (GetEngineSettings().videoOnly)
            continue;
        const BYTE* samples = reinterpret_cast<const BYTE*>(clip.frameSamples);
        second.insert(second.end(), samples, samples + std::max<LONG>(bytes, 0));
        if (clip.captureWave && clip.fourChannel) {
            const BYTE* pair = reinterpret_cast<const BYTE*>(clip.secondPair);
            if (!clip.AppendCaptureWave(pair, static_cast<DWORD>(clip.secondPairBytes)))
                return 0;
        }
        // Audio follows the frames it belongs to, a second at a time: at 30 frames per second, 65
        // frames give chunks after frames 30 and 60, and the last 5 frames' audio goes out after
        // the loop.
        if (++inSecond == fps) {
            if (!clip.WriteAudioChunk(second.data(), static_cast<DWORD>(second.size())))
                return 0;
            second.clear();
            inSecond = 0;
        }
    }
    if (!second.empty() && !clip.WriteAudioChunk(second.data(), static_cast<DWORD>(second.size())))
        return 0;
    DWORD end = 0;
    const EngineResult indexed = clip.WriteAviIndex(end);
    // Each close writes its file's last block.
    const EngineResult closed = clip.clipFile.Close();
    const EngineResult dataClosed = clip.dataFile.Close();
    const EngineResult waveFinished = clip.FinishCaptureWave();
    // The closes have run by now whatever the index returned, but a failed index stops the chain
    // before FinishAviFile.
    return indexed && clip.FinishAviFile(end) && waveFinished && closed && dataClosed ? end : 0;
}

DWORD WriteClipFile(const std::string& path, const std::vector<Frame>& frames, DWORD maxPerFile)
{
    DvClip clip;
    clip.clipPath = path;
    return WriteClip(clip, frames, maxPerFile);
}

// Compares the first count frames, so frames must hold at least that many. A failed ASSERT leaves
// only this helper; the calling test runs on.
void ExpectReadsBack(const std::string& path, const std::vector<Frame>& frames, LONG count)
{
    DvClip reader;
    reader.clipPath = path;
    ASSERT_TRUE(reader.ParseAviFile()) << path;
    ASSERT_EQ(reader.frameCount, count);
    Frame got(g_dvEngine.geometry.frameSize);
    for (LONG n = 0; n < count; ++n) {
        ASSERT_TRUE(reader.ReadRawFrame(n, got.data())) << n;
        ASSERT_TRUE(got == frames[n]) << "frame " << n;
    }
}

// The stream is copied, not decoded, so the bytes can be compared directly with the packed
// samples.
std::vector<BYTE> FfmpegAudio(const std::string& path)
{
    std::string out;
    EXPECT_EQ(Run("ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-map", "0:a", "-c:a", "copy", "-f", "s16le", "-"},
                  &out),
              0);
    return std::vector<BYTE>(out.begin(), out.end());
}

std::vector<std::string> FfmpegVideoHashes(const std::string& path, bool rawDv)
{
    std::vector<std::string> args = {"-v", "error", "-nostdin"};
    // Options ahead of -i apply to the input: a raw stream gets its demuxer named, an AVI its
    // decoder.
    if (rawDv)
        args.insert(args.end(), {"-f", "dv"});
    else
        args.insert(args.end(), {"-c:v", "dvvideo"});
    args.insert(args.end(), {"-i", path, "-map", "0:v", "-f", "framemd5", "-"});
    std::string out;
    EXPECT_EQ(Run("ffmpeg", args, &out), 0) << path;
    std::vector<std::string> hashes;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            hashes.push_back(line.substr(line.find_last_of(", ") + 1));
    return hashes;
}

std::vector<std::string> FfprobeStreams(const std::string& path)
{
    std::string out;
    // Counting packets makes ffprobe read the file through, so nb_read_packets tells what is
    // really there, while nb_frames can come from the header.
    EXPECT_EQ(Run("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                              "stream=codec_type,codec_name,codec_tag_string,nb_frames,nb_read_packets,r_frame_rate,"
                              "sample_rate,channels",
                              "-of", "compact=p=0", path},
                  &out),
              0);
    std::vector<std::string> streams;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            streams.push_back(line);
    return streams;
}

} // namespace mediatest
