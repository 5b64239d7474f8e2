// Rendering a transition into its file of finished frames: the plug-in on
// the calling thread and on the job thread write the same file, a still
// source renders as its frame repeated, a dissolve mixes its two sources
// evenly in its middle, and a run that does not go through leaves the
// transition unrendered.
#include "avitest.h"
#include "mediatest.h"
#include "rendertest.h"

#include "media/mltavi.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFrameSize = 120000; // NTSC
constexpr const char* kSlide = "Basic - Slide";
// A has 30 frames, so a 21-frame transition starts at A's frame 9; its
// frame 10 mixes A's frame 19 with B's frame 10 half and half.
constexpr DWORD kLength = 21;
constexpr LONG kStart = 9;

class TransitionRenderTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        // Two pictures, one a second: A and B show different scenes.
        frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 2, {"--scenes", "2"}),
                                       kFrameSize);
        ASSERT_EQ(frames.size(), 60u);
        clipA = WriteAvi("a.avi", 0);
        clipB = WriteAvi("b.avi", 30);
    }

    std::string WriteAvi(const std::string& name, std::size_t first)
    {
        const std::string path = Folders().Path(name);
        EXPECT_NE(mediatest::WriteClipFile(path, {frames.begin() + first, frames.begin() + first + 30}), 0u);
        return path;
    }

    // Main AV: A 0-29, B 0-29, and a transition between them with the
    // plug-in variant's own block.
    void Load(CMltAvi& t, const std::string& effect)
    {
        ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 29, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 29, FALSE));
        AddTransition(t, effect);
    }

    void AddTransition(CMltAvi& t, const std::string& effect)
    {
        auto* record = new CEffectParam;
        record->Set(effect, FALSE, kLength, 720, 480, 24, 14, 672, 452);
        if (const int size = t.GetTransitionParamSize(effect); size > 0) {
            auto* block = new BYTE[size];
            ASSERT_TRUE(t.GetTransitionParams(effect, block));
            record->SetParamBlock(block, static_cast<DWORD>(size));
        }
        ASSERT_EQ(t.AddTransition(0, -1, kLength, record), 0);
    }

    std::vector<mediatest::Frame> frames;
    std::string clipA, clipB;
};

TEST_F(TransitionRenderTest, TwoThreadsWriteTheSameFileAsOne)
{
    for (const char* effect : {kSlide, kDissolveName}) {
        SCOPED_TRACE(effect);
        std::vector<mediatest::Frame> records[2];
        for (DWORD dual : {0u, 1u}) {
            CMltAvi t;
            Load(t, effect);
            t.SetDualProcessor(dual);
            t.SetFieldRate(8); // batches of 8, 8 and 5 frames
            ASSERT_TRUE(t.RenderTransition(0, TRUE)) << dual;
            const CMltAvi::TransitionView view = t.GetTransitionView(0).value();
            ASSERT_TRUE(view.rendered);
            ASSERT_TRUE(view.fileOpen && !view.fileName.empty());
            records[dual] = rendertest::Records(view.fileName, kLength, kFrameSize);
            ASSERT_EQ(records[dual].size(), kLength);

            // Read back by timeline frame through the open file.
            mediatest::Frame frame(kFrameSize);
            ASSERT_TRUE(t.ReadRenderedTransitionFrame(frame.data(), 0, kStart + 20));
            EXPECT_TRUE(frame == records[dual][20]);
            EXPECT_FALSE(t.ReadRenderedTransitionFrame(frame.data(), 0, kStart - 1));
            EXPECT_FALSE(t.ReadRenderedTransitionFrame(frame.data(), 0, kStart + kLength));
        }
        EXPECT_TRUE(records[0] == records[1]) << "the two-thread render differs";
        EXPECT_FALSE(records[0].front() == records[0].back()) << "the transition shows nothing happening";
    }
}

// A still's frames after its first are marked in the ring instead of read
// again, and its one picture stays for the whole run, also where the ring
// starts over and where the job thread draws while the sources are read: the
// same file as a clip of that frame over and over gives.
TEST_F(TransitionRenderTest, StillSourceRendersAsItsFrameRepeated)
{
    const mediatest::Frame& still = frames[12];
    const std::string repeated = Folders().Path("repeated.avi");
    ASSERT_NE(mediatest::WriteClipFile(repeated, std::vector<mediatest::Frame>(30, still)), 0u);
    struct Case {
        const char* what;
        bool generated;
        DWORD dual;
    } const cases[] = {
        {"a clip of the frame repeated", false, 0},
        {"the still, one thread", true, 0},
        {"the still, two threads", true, 1},
    };
    std::vector<mediatest::Frame> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMltAvi t;
        if (c.generated)
            ASSERT_TRUE(t.LoadGeneratedMainEntry(Folders().Path("still.dvf"), still.data(), kFrameSize, 30, ""));
        else
            ASSERT_TRUE(t.LoadMainEntry(repeated, 0, 29, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 29, FALSE));
        AddTransition(t, kDissolveName);
        t.SetDualProcessor(c.dual);
        t.SetFieldRate(8);
        ASSERT_TRUE(t.RenderTransition(0, TRUE));
        const auto records = rendertest::Records(t.GetTransitionView(0)->fileName, kLength, kFrameSize);
        ASSERT_EQ(records.size(), kLength);
        if (expected.empty())
            expected = records;
        else
            EXPECT_TRUE(records == expected);
    }
}

TEST_F(TransitionRenderTest, DissolveMiddleFrameIsTheMeanOfItsSources)
{
    CMltAvi t;
    Load(t, kDissolveName);
    ASSERT_TRUE(t.RenderTransition(0, TRUE));
    const auto records = rendertest::Records(t.GetTransitionView(0)->fileName, kLength, kFrameSize);
    ASSERT_EQ(records.size(), kLength);

    const std::vector<BYTE> pictures =
        rendertest::DecodeWithFfmpeg({records[10], frames[kStart + 10], frames[30 + 10]}, Folders().Path(""));
    const std::size_t bytes = 720 * 480 * 2;
    ASSERT_EQ(pictures.size(), 3 * bytes);
    const BYTE* mixed = pictures.data();
    const BYTE* a = mixed + bytes;
    const BYTE* b = a + bytes;
    double error = 0, apart = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        error += std::abs(2 * mixed[i] - (a[i] + b[i])) / 2.0;
        apart += std::abs(a[i] - b[i]);
    }
    EXPECT_GT(apart / bytes, 20.0) << "A and B must look different for the mean to mean something";
    EXPECT_LT(error / bytes, 1.5) << "beyond the loss of one more DV encoding";
}

// A run that stops before its end, or never begins, is no rendering: the
// transition keeps no file and the call answers why, as its one report
// does when it makes one: a source cut short names the short file, a full
// disk the render file. A cancel is no failure and reports nothing.
TEST_F(TransitionRenderTest, RunThatDoesNotGoThroughLeavesTheTransitionUnrendered)
{
    enum class Names { nothing, clipB, renderFile };
    struct Case {
        const char* what;
        std::function<void(CMltAvi&, const std::string& clipB)> spoil;
        rlim_t fileLimit; // 0: none
        DWORD code;
        bool reported;
        Names names;
    } const cases[] = {
        {"the plug-in refuses to begin", [](CMltAvi& t, const std::string&) { ASSERT_TRUE(t.SetTransitionEffectName(0, "Gone")); },
         0, ERROR_GEN_FAILURE, false, Names::nothing},
        {"Esc with Shift",
         [](CMltAvi&, const std::string&) {
             SetAsyncKeyState(VK_ESCAPE, true);
             SetAsyncKeyState(VK_SHIFT, true);
         },
         0, ERROR_CANCELLED, false, Names::nothing},
        {"a source frame that cannot be read",
         [](CMltAvi&, const std::string& clip) { std::filesystem::resize_file(clip, 2048); }, 0, ERROR_HANDLE_EOF, true,
         Names::clipB},
        // A write cut at a sector's end, as a full disk cuts it.
        {"a full disk", [](CMltAvi&, const std::string&) {}, 3 * CNoBufferingFile::kWindowSize + 4096, ERROR_DISK_FULL,
         true, Names::renderFile},
        // The 21 records fill 38 blocks and part of one more, which only
        // the file's close writes.
        {"a disk full at the last block", [](CMltAvi&, const std::string&) {},
         38 * CNoBufferingFile::kWindowSize + 4096, ERROR_DISK_FULL, true, Names::renderFile},
    };
    for (const Case& c : cases) {
        for (DWORD dual : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.what) + (dual ? ", two threads" : ", one thread"));
            clipB = WriteAvi("b" + std::to_string(dual) + ".avi", 30);
            CMltAvi t;
            Load(t, kDissolveName);
            t.SetDualProcessor(dual);
            c.spoil(t, clipB);
            TakeReports();
            EngineResult rendered;
            {
                std::optional<mediatest::FileSizeLimit> limit;
                if (c.fileLimit)
                    limit.emplace(c.fileLimit);
                rendered = t.RenderTransition(0, TRUE);
            }
            SetAsyncKeyState(VK_ESCAPE, false);
            SetAsyncKeyState(VK_SHIFT, false);
            EXPECT_EQ(rendered.code, c.code);
            const CMltAvi::TransitionView view = t.GetTransitionView(0).value();
            EXPECT_FALSE(view.rendered);
            EXPECT_FALSE(view.fileOpen);
            EXPECT_TRUE(view.fileName.empty());
            switch (c.names) {
            case Names::nothing: EXPECT_EQ(rendered.path, ""); break;
            case Names::clipB: EXPECT_EQ(rendered.path, clipB); break;
            case Names::renderFile:
                EXPECT_TRUE(FileExists(rendered.path)) << rendered.path;
                EXPECT_LE(GetFileLength(rendered.path), static_cast<LONGLONG>(c.fileLimit));
                break;
            }
            const auto reports = TakeReports();
            ASSERT_EQ(reports.size(), c.reported ? 1u : 0u);
            if (!reports.empty()) {
                EXPECT_EQ(reports[0].message, SystemErrorText(c.code));
                EXPECT_EQ(reports[0].cause.code, c.code);
                EXPECT_EQ(reports[0].cause.path, rendered.path);
            }
            EXPECT_FALSE(t.IsBusy());
        }
    }
}

} // namespace
