// Rendering a title into its file of finished frames: over a still picture
// the frames repeat, also across the renderer's batches, the job thread
// writes what the calling thread alone writes, a run that does not go
// through leaves the title unrendered, and rendered transitions and titles
// stay attached across the project's effect section.
#include "mediatest.h"
#include "rendertest.h"

#include "avitest.h"
#include "media/mltavi.h"
#include "platform/archivestream.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFrameSize = 120000; // NTSC
constexpr int kWidth = 720, kLines = 480;

class TitleRenderTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 2), kFrameSize);
        ASSERT_EQ(frames.size(), 60u);
        clip = Folders().Path("a.avi");
        ASSERT_NE(mediatest::WriteClipFile(clip, {frames.begin(), frames.begin() + 59}), 0u);
    }

    // Main AV: the clip's 59 frames, then a still of the tape's last frame
    // for 45 frames. The still begins on the last slot of the renderer's
    // first batch (60 frames).
    void Load(CMltAvi& t)
    {
        ASSERT_TRUE(t.LoadMainEntry(clip, 0, 58, FALSE));
        ASSERT_TRUE(t.LoadGeneratedMainEntry("still", frames[59].data(), kFrameSize, 45, ""));
        ASSERT_EQ(t.GetFrameCount(), 104);
    }

    // Two lines of text at two places.
    static std::unique_ptr<CTitleObj> MakeTitle()
    {
        auto title = std::make_unique<CTitleObj>();
        CTextObj* first = title->AddTextObj();
        first->m_strText = "KOVA";
        first->m_nX = 100;
        first->m_nY = 80;
        CTextObj* second = title->AddTextObj();
        second->m_strText = "Title";
        second->m_nX = 360;
        second->m_nY = 300;
        return title;
    }

    std::vector<mediatest::Frame> frames;
    std::string clip;
};

// Pixels of a rectangle whose luma differs by more than 30 between two
// YUYV pictures.
int ChangedPixels(const BYTE* a, const BYTE* b, LONG left, LONG top, LONG right, LONG bottom)
{
    int n = 0;
    for (LONG y = std::max(top, LONG{0}); y < std::min(bottom, LONG{kLines}); ++y)
        for (LONG x = std::max(left, LONG{0}); x < std::min(right, LONG{kWidth}); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 2;
            n += std::abs(a[i] - b[i]) > 30;
        }
    return n;
}

TEST_F(TitleRenderTest, StillUnderTitleRepeatsItsFrameAcrossBatchesOnOneThreadAndTwo)
{
    std::vector<mediatest::Frame> records[2];
    for (DWORD dual : {0u, 1u}) {
        SCOPED_TRACE(dual ? "two threads" : "one thread");
        CMltAvi t;
        Load(t);
        // Frames 11 to 59 lie between the effects; 60 to 98 are the out
        // effect's, drawn on the still picture kept from frame 59.
        ASSERT_EQ(t.AddTitle(0, 10, "", {}, 99, 39, "", {}, MakeTitle()), 0);
        t.SetDualProcessor(dual);
        ASSERT_TRUE(t.RenderTitle(0, TRUE));
        ASSERT_TRUE(t.GetTitleView(0)->rendered);
        records[dual] = rendertest::Records(t.GetTitleView(0)->fileName, 99, kFrameSize);
        ASSERT_EQ(records[dual].size(), 99u);
        for (std::size_t n = 60; n < 99; ++n)
            EXPECT_TRUE(records[dual][n] == records[dual][59]) << "frame " << n;

        mediatest::Frame frame(kFrameSize);
        ASSERT_TRUE(t.ReadRenderedTitleFrame(frame.data(), 0, 70));
        EXPECT_TRUE(frame == records[dual][70]);

        if (dual)
            continue;
        // The title is drawn where its objects lie, and nowhere else.
        const std::vector<BYTE> pictures =
            rendertest::DecodeWithFfmpeg({records[dual][59], frames[59]}, Folders().Path(""));
        ASSERT_EQ(pictures.size(), 2u * kWidth * kLines * 2);
        const BYTE* drawn = pictures.data();
        const BYTE* under = drawn + kWidth * kLines * 2;
        for (const auto& object : t.GetTitleObject(0)->m_objects) {
            ASSERT_GT(object->m_nRasterWidth, 0);
            EXPECT_GT(ChangedPixels(drawn, under, object->m_nX, object->m_nY, object->m_nX + object->m_nRasterWidth,
                                    object->m_nY + object->m_nRasterHeight),
                      100)
                << object->m_strText;
        }
        EXPECT_EQ(ChangedPixels(drawn, under, 0, 0, kWidth, 60), 0);
        EXPECT_EQ(ChangedPixels(drawn, under, 0, 420, kWidth, kLines), 0);
    }
    EXPECT_TRUE(records[0] == records[1]) << "the two-thread render differs";
}

TEST_F(TitleRenderTest, InAndOutEffectsAnimateTheTitleThroughTheEffectManager)
{
    // Over the still: a soft wipe brings the title in over 10 frames, a wipe
    // takes it out over the last 10; in between it is the still title.
    std::vector<mediatest::Frame> records[2];
    const char* effects[2][2] = {{"", ""}, {"SoftWipe Left", "Wipe Down"}};
    for (int animated : {0, 1}) {
        CMltAvi t;
        Load(t);
        ASSERT_EQ(t.AddTitle(60, 10, effects[animated][0], {}, 40, 10, effects[animated][1], {}, MakeTitle()), 0);
        ASSERT_TRUE(t.RenderTitle(0, TRUE));
        records[animated] = rendertest::Records(t.GetTitleView(0)->fileName, 40, kFrameSize);
        ASSERT_EQ(records[animated].size(), 40u);
    }
    const std::vector<mediatest::Frame>& still = records[0];
    const std::vector<mediatest::Frame>& moving = records[1];
    for (std::size_t n = 10; n < 30; ++n)
        EXPECT_TRUE(moving[n] == still[n]) << "frame " << n << " shows the still title";
    for (std::size_t n : {0u, 4u, 8u, 31u, 35u, 39u})
        EXPECT_FALSE(moving[n] == still[n]) << "frame " << n << " is animated";

    // ffmpeg reads the rendered frames: the title grows in, and goes out.
    const std::vector<BYTE> pictures =
        rendertest::DecodeWithFfmpeg({moving[0], moving[5], still[20], moving[34], moving[39], frames[59]},
                                     Folders().Path(""));
    ASSERT_EQ(pictures.size(), 6u * kWidth * kLines * 2);
    const BYTE* under = pictures.data() + 5 * kWidth * kLines * 2;
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i)
        shown.push_back(ChangedPixels(pictures.data() + i * kWidth * kLines * 2, under, 0, 0, kWidth, kLines));
    EXPECT_LT(shown[0], shown[1]);
    EXPECT_LT(shown[1], shown[2]);
    EXPECT_GT(shown[3], 0);
    EXPECT_LT(shown[4], shown[2]);
}

TEST_F(TitleRenderTest, RunThatDoesNotGoThroughLeavesTheTitleUnrendered)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<CTitleObj>()> title;
        bool escape;
        DWORD code; // of the call's answer
    } const cases[] = {
        {"a title without objects", [] { return std::make_unique<CTitleObj>(); }, false, ERROR_INVALID_PARAMETER},
        {"Esc with Shift", [] { return MakeTitle(); }, true, ERROR_CANCELLED},
    };
    for (const Case& c : cases) {
        for (DWORD dual : {0u, 1u}) {
            SCOPED_TRACE(std::string(c.what) + (dual ? ", two threads" : ", one thread"));
            CMltAvi t;
            Load(t);
            ASSERT_EQ(t.AddTitle(20, 0, "", {}, 30, 0, "", {}, c.title()), 0);
            t.SetDualProcessor(dual);
            SetAsyncKeyState(VK_ESCAPE, c.escape);
            SetAsyncKeyState(VK_SHIFT, c.escape);
            EXPECT_EQ(t.RenderTitle(0, TRUE).code, c.code);
            SetAsyncKeyState(VK_ESCAPE, false);
            SetAsyncKeyState(VK_SHIFT, false);
            EXPECT_FALSE(t.GetTitleView(0)->rendered);
            EXPECT_FALSE(t.GetTitleView(0)->fileOpen);
            EXPECT_FALSE(t.IsBusy());
        }
    }
}

TEST_F(TitleRenderTest, RenderedEffectsStayAttachedAcrossTheEffectSection)
{
    CMltAvi t;
    Load(t);
    ASSERT_EQ(t.AddTransition(0, -1, 10, nullptr), 0); // the host's cross-fade, over the still on B's side
    ASSERT_EQ(t.AddTitle(60, 0, "", {}, 20, 0, "", {}, MakeTitle()), 0);
    ASSERT_TRUE(t.RenderPendingEffects());
    ASSERT_TRUE(t.GetTransitionView(0)->rendered);
    ASSERT_TRUE(t.GetTitleView(0)->rendered);

    const std::vector<BYTE> stored = StoreInMemory([&t](CArchive& ar) {
        t.SerializeTransitions(ar);
        t.SerializeTitles(ar);
    });
    CMltAvi loaded;
    Load(loaded);
    {
        MemoryArchiveStream in(stored);
        CArchive ar(in, CArchive::load);
        loaded.SerializeTransitions(ar);
        loaded.SerializeTitles(ar);
    }
    ASSERT_EQ(loaded.GetTransitionCount(), 1);
    ASSERT_TRUE(loaded.GetTransitionView(0)->rendered);
    ASSERT_EQ(loaded.GetTitleCount(), 1u);
    EXPECT_TRUE(loaded.GetTitleView(0)->rendered);
    EXPECT_FALSE(loaded.RenderPendingEffects()) << "nothing is left to render";

    mediatest::Frame original(kFrameSize), reloaded(kFrameSize);
    for (LONG frame : {49L, 58L}) {
        ASSERT_TRUE(t.ReadRenderedTransitionFrame(original.data(), 0, frame));
        ASSERT_TRUE(loaded.ReadRenderedTransitionFrame(reloaded.data(), 0, frame));
        EXPECT_TRUE(original == reloaded) << frame;
    }
    for (LONG frame : {60L, 79L}) {
        ASSERT_TRUE(t.ReadRenderedTitleFrame(original.data(), 0, frame));
        ASSERT_TRUE(loaded.ReadRenderedTitleFrame(reloaded.data(), 0, frame));
        EXPECT_TRUE(original == reloaded) << frame;
    }
}

} // namespace
