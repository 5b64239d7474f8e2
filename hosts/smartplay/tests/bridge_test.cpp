// KovaSP through its host stand-in against a private board service: the
// twelve upb calls in order write msp.dvc byte for byte and start the player
// from the bridge's own folder with "/345" (a stand-in here, which records
// what it was given); the player's position and end reach the host. Paths
// that do not fit the list, a prepare without clips and a player that hangs
// are handled.
#include "avitest.h"
#include "kovasp/playlist.h"
#include "mediatest.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// frames of 48 kHz stereo silence after a 44-byte header.
void WriteWave(const std::string& path, int frames)
{
    const std::uint32_t samples = static_cast<std::uint32_t>(frames) * 8008 / 5;
    const std::uint32_t data = samples * 4;
    std::string bytes = "RIFF";
    const auto put32 = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>(v >> (8 * i)));
    };
    const auto put16 = [&bytes](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    put32(36 + data);
    bytes += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(2);
    put32(48000);
    put32(192000);
    put16(4);
    put16(16);
    bytes += "data";
    put32(data);
    bytes.append(data, '\0');
    kova::test::WriteFileBytes(path, bytes);
}

class SmartPlayBridge : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = 5;
        service_.emplace(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        // The bridge, its host and the player lie in one folder, as installed.
        folder_ = Folders().Path("KovaSP/");
        fs::create_directories(folder_);
        fs::copy_file(kova::test::BinDir() + "/libkovasp.so", folder_ + "libkovasp.so");
        fs::copy_file(kova::test::BinDir() + "/kovasp_host", folder_ + "kovasp_host");
        fs::copy_file(KOVIDEO_STANDIN, folder_ + "kovideo");
        setenv("KOVASP_STANDIN_LOG", Folders().Path("player.log").c_str(), 1);
        unsetenv("KOVASP_STANDIN_HANG");
    }

    void TearDown() override
    {
        service_.reset();
        KovaTest::TearDown();
    }

    std::vector<std::string> RunHost(const std::vector<std::string>& args)
    {
        std::string output;
        EXPECT_EQ(mediatest::Run(folder_ + "kovasp_host", args, &output), 0) << output;
        return Lines(output);
    }

    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    std::optional<kova::test::BoardService> service_;
    std::string folder_;
};

TEST_F(SmartPlayBridge, TwelveCallsWriteThePlayListAndStartThePlayer)
{
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    ASSERT_GE(tape.size(), 120u);
    const std::string a = Folders().Path("a.avi"), b = Folders().Path("b.avi");
    ASSERT_NE(mediatest::WriteClipFile(a, {tape.begin(), tape.begin() + 60}), 0u);
    ASSERT_NE(mediatest::WriteClipFile(b, {tape.begin() + 60, tape.begin() + 120}), 0u);
    const std::string x = Folders().Path("x.wav"), y = Folders().Path("y.wav");
    WriteWave(x, 100);
    WriteWave(y, 100);

    const std::vector<std::string> transcript =
        RunHost({"--start", "7", "--clip", "1", a, "0", "30", "--clip", "3", b, "5", "20", "--clip", "2", x, "0",
                 "100", "--clip", "2", y, "0", "100"});
    const std::vector<std::string> calls = {"upbInitialize 1", "upbGetCapability 1", "upbOpen 1", "upbAddFile 1",
                                            "upbAddFile 1",    "upbAddFile 1",       "upbAddFile 1", "upbPrepare 1",
                                            "upbPlay 1"};
    ASSERT_GE(transcript.size(), calls.size());
    EXPECT_EQ(std::vector<std::string>(transcript.begin(), transcript.begin() + 9), calls);
    const std::vector<std::string> ending = {"upbStop 1", "upbUnprepare 1", "upbClose 1", "upbUninitialize 1",
                                             "upbGetLastError 0"};
    EXPECT_EQ(std::vector<std::string>(transcript.end() - 5, transcript.end()), ending)
        << testing::PrintToString(transcript);
    // The player's positions from the start frame on, and its end, reached the host.
    EXPECT_TRUE(Has(transcript, "position 7"));
    EXPECT_TRUE(Has(transcript, "position 36"));
    EXPECT_TRUE(std::any_of(transcript.begin(), transcript.end(),
                            [](const std::string& l) { return l.starts_with("callback ") && l.ends_with(" 1 1"); }));

    // The player came from the bridge's folder with "/345".
    std::ifstream log(Folders().Path("player.log"));
    std::string program, argument;
    std::getline(log, program);
    std::getline(log, argument);
    EXPECT_EQ(program, folder_ + "kovideo");
    EXPECT_EQ(argument, "/345");

    // Type 1 keeps its sound muted, type 3 at 100; the audio clips follow one
    // another on the timeline; every out is the last frame included.
    const std::string list = kova::test::ReadFileBytes(Folders().Path("player.log.dvc"));
    EXPECT_EQ(list, kovasp::EncodePlayList({{a, 0, 29, 0, 0}, {b, 5, 19, 100, 100}},
                                           {{x, 0, 99, 0}, {y, 0, 99, 100}}));
    EXPECT_EQ(kova::test::ReadFileBytes(Folders().TempDir() + "/kova-" + std::to_string(getuid()) + "/msp.dvc"),
              list);
}

TEST_F(SmartPlayBridge, RefusesWhatTheListCannotHold)
{
    // No clip: no list is written and nothing plays.
    std::vector<std::string> transcript = RunHost({});
    EXPECT_TRUE(Has(transcript, "upbPrepare 0"));
    EXPECT_TRUE(Has(transcript, "upbPlay 0"));
    EXPECT_TRUE(Has(transcript, "upbStop 0"));
    EXPECT_FALSE(fs::exists(Folders().TempDir() + "/kova-" + std::to_string(getuid()) + "/msp.dvc"));

    // A path longer than 255 bytes does not fit the list's length byte.
    const std::string longName = Folders().Path(std::string(250, 'n').append(".wav"));
    transcript = RunHost({"--clip", "2", longName, "0", "10"});
    EXPECT_TRUE(Has(transcript, "upbAddFile 0"));
}

TEST_F(SmartPlayBridge, StopDoesNotWaitLongForAHungPlayer)
{
    const std::vector<mediatest::Frame> tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    const std::string a = Folders().Path("a.avi");
    ASSERT_NE(mediatest::WriteClipFile(a, {tape.begin(), tape.begin() + 30}), 0u);
    setenv("KOVASP_STANDIN_HANG", "1", 1);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> transcript = RunHost({"--wait-ms", "1500", "--clip", "3", a, "0", "30"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    EXPECT_TRUE(Has(transcript, "upbPlay 1"));
    EXPECT_TRUE(Has(transcript, "upbStop 0")) << testing::PrintToString(transcript);
    EXPECT_TRUE(Has(transcript, "upbClose 1"));
}

} // namespace
