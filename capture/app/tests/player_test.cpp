// KoVideo as the smart playback bridge's player, end to end: the bridge's
// host stand-in hands two clips to KovaSP, which writes msp.dvc and starts
// the real kovideo with "/345" from its own folder; KoVideo plays the list
// to tape (Sync Rec) and reports its position until the host stops it.
#include "avitest.h"
#include "mediatest.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class PlayerTest : public mediatest::MediaTest {
protected:
    void TearDown() override
    {
        service_.reset();
        MediaTest::TearDown();
    }
    // The bridge, its host and the player in one folder, as installed; the
    // host run there with args, its exit code and its output's lines.
    int RunHost(const std::vector<std::string>& args, std::string& output, std::vector<std::string>& lines)
    {
        const std::string folder = Folders().Path("KovaSP/");
        fs::create_directories(folder);
        for (const char* name : {"libkovasp.so", "kovasp_host", "kovideo"})
            fs::copy_file(kova::test::BinDir() + "/" + name, folder + name);
        const int code = mediatest::Run(folder + "kovasp_host", args, &output);
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return code;
    }

    // The board service on a tape of 12 seconds, and the tape's frames.
    void StartService(std::vector<mediatest::Frame>& tape)
    {
        kova::test::BoardServiceOptions options;
        options.tapeSeconds = 12;
        service_.emplace(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        tape = mediatest::ReadFrames(service_->TapePath(), 120000);
    }

    std::optional<kova::test::BoardService> service_;
};

TEST_F(PlayerTest, TheBridgeHandsItsListToKoVideo)
{
    std::vector<mediatest::Frame> tape;
    ASSERT_NO_FATAL_FAILURE(StartService(tape));
    ASSERT_GE(tape.size(), 60u);
    const std::string a = Folders().Path("a.avi"), b = Folders().Path("b.avi");
    ASSERT_NE(mediatest::WriteClipFile(a, {tape.begin(), tape.begin() + 30}), 0u);
    ASSERT_NE(mediatest::WriteClipFile(b, {tape.begin() + 30, tape.begin() + 60}), 0u);
    std::string output;
    std::vector<std::string> lines;
    ASSERT_EQ(RunHost({"--start", "2", "--wait-ms", "45000", "--clip", "3", a, "0", "20", "--clip", "3", b, "10", "20"},
                      output, lines),
              0)
        << output;
    const auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    EXPECT_TRUE(has("upbPlay 1")) << output;
    // KoVideo played from the start frame to the last frame of the second
    // clip (20 + 10 frames, the last one 29), then closed when stopped.
    EXPECT_TRUE(has("position 29")) << output;
    std::vector<long> positions;
    for (const std::string& l : lines)
        if (l.starts_with("position "))
            positions.push_back(std::stol(l.substr(9)));
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << output;
    EXPECT_TRUE(has("upbStop 1")) << output;
}

// The host waits for the end of the list, as in the bridge's own sample:
// while KoVideo plays, the host reads a position that runs through the
// list; when the list has played out the callback tells the host so (its
// wait would have run far longer), and only then does it stop the player.
TEST_F(PlayerTest, TheHostSeesThePositionRunAndTheEnd)
{
    std::vector<mediatest::Frame> tape;
    ASSERT_NO_FATAL_FAILURE(StartService(tape));
    ASSERT_GE(tape.size(), 160u);
    const std::string a = Folders().Path("capture1.avi"), b = Folders().Path("capture2.avi");
    ASSERT_NE(mediatest::WriteClipFile(a, {tape.begin(), tape.begin() + 95}), 0u);
    ASSERT_NE(mediatest::WriteClipFile(b, {tape.begin() + 100, tape.begin() + 160}), 0u);
    std::string output;
    std::vector<std::string> lines;
    ASSERT_EQ(RunHost({"--start", "30", "--wait-ms", "90000", "--clip", "3", a, "0", "95", "--clip", "3", b, "10", "60"},
                      output, lines),
              0)
        << output;
    // 95 + 50 frames: the last is 144.
    std::vector<long> positions;
    std::size_t callback = lines.size(), stop = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with("position "))
            positions.push_back(std::stol(lines[i].substr(9)));
        else if (lines[i].starts_with("callback ") && callback == lines.size())
            callback = i;
        else if (lines[i].starts_with("upbStop "))
            stop = i;
    }
    ASSERT_LT(callback, lines.size()) << "no end callback:\n" << output;
    EXPECT_TRUE(lines[callback].ends_with(" 1 1")) << lines[callback];
    EXPECT_LT(callback, stop) << output;
    EXPECT_EQ(lines[stop], "upbStop 1") << output;
    ASSERT_FALSE(positions.empty());
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << output;
    EXPECT_EQ(positions.back(), 144) << output;
    const auto inside = std::count_if(positions.begin(), positions.end(), [](long p) { return p > 30 && p < 144; });
    EXPECT_GE(inside, 10) << "the position runs:\n" << output;
}

} // namespace
