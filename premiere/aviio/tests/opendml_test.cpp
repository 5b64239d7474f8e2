// An OpenDML file as ffmpeg writes one past its 1 GB RIFF limit: AVIX
// continuation chunks, super indexes and standard indexes. The reader's
// frames carry the checksums ffmpeg's demuxer gives each packet.
#include "aviio/avireader.h"

#include "mediatest.h"

#include "platform/fourcc.h"

#include <sstream>

namespace {

constexpr DWORD kNtsc = 120000;
constexpr int kFrames = 9200; // 1.1 GB of DV

// ffmpeg's framecrc: Adler-32 started from 0.
DWORD Adler32(const BYTE* data, std::size_t size)
{
    DWORD a = 0;
    DWORD b = 0;
    for (std::size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

class OpenDmlTest : public mediatest::MediaTest {};

TEST_F(OpenDmlTest, FileContinuedPastOneGigabyteReadsAsFfmpegDemuxesIt)
{
    const std::string dv = mediatest::MakeTape(Folders().Path("tape.dv"), false, 1, {"--scenes", "6"});
    const std::string path = Folders().Path("big.avi");
    ASSERT_EQ(mediatest::Run("ffmpeg", {"-v", "error", "-nostdin", "-y", "-stream_loop", "-1", "-f", "dv", "-i", dv,
                                        "-frames:v", std::to_string(kFrames), "-c", "copy", "-an", "-f", "avi", path}),
              0);
    std::string crcs;
    ASSERT_EQ(mediatest::Run(
                  "ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-map", "0:v", "-c", "copy", "-f", "framecrc", "-"},
                  &crcs),
              0);
    std::vector<DWORD> expected;
    std::istringstream lines(crcs);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            expected.push_back(static_cast<DWORD>(std::stoul(line.substr(line.rfind("0x") + 2), nullptr, 16)));
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kFrames));

    AviReader reader;
    ASSERT_TRUE(reader.Open(path, 1));
    ASSERT_TRUE(reader.VideoStream());
    EXPECT_TRUE(reader.VideoStream()->fromOpenDml);
    EXPECT_EQ(reader.GetVideoFourCC(), MakeFourCC("dvsd"));
    ASSERT_EQ(reader.GetFrameCount(), kFrames);
    // Every frame is read; the checksums of every 16th, of those around the
    // first continuation and of the last ones are compared.
    const std::vector<ULONGLONG>& offsets = reader.VideoStream()->offsets;
    const auto continued = static_cast<int>(
        std::find_if(offsets.begin(), offsets.end(), [](ULONGLONG at) { return at > (1ull << 30); }) - offsets.begin());
    ASSERT_LT(continued, kFrames);
    std::vector<BYTE> frame(kNtsc);
    for (int n = 0; n < kFrames; ++n) {
        ASSERT_EQ(reader.ReadVideoFrame(n, kNtsc, frame.data()), static_cast<LONG>(kNtsc)) << n;
        if (n % 16 == 0 || std::abs(n - continued) <= 2 || n >= kFrames - 4) {
            ASSERT_EQ(Adler32(frame.data(), kNtsc), expected[n]) << "frame " << n;
        }
    }
}

} // namespace
