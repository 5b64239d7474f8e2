// The frame services the maker's other modules reach through the module's
// table, on the simulated board: a timeline frame rendered for the editor
// (selector 33) into its RGB frames, the single-frame service, the DRI
// services handing out a range's rendered pictures one by one, a bank at a
// time, and the stop service.
#include "engine_fixture.h"

#include "convertjob.h"
#include "services.h"
#include "moduleinstance.h"

namespace {

using namespace prrtenginetest;

class ServicesTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(BuildTimeline({{40, 12}, {0, 15}, {80, 13}}, false));
        ASSERT_NO_FATAL_FAILURE(Show());
        for (const std::string& path : paths)
            for (Frame& picture : FfmpegPictures(path))
                pictures.push_back(std::move(picture));
        ASSERT_EQ(pictures.size(), expected.size());
    }
    // Timeline picture n in the host's pixels at a size.
    Frame HostPixels(LONG n, LONG width, LONG height)
    {
        Frame rgb(std::size_t(width) * height * 4);
        const FrameConvertJob job{pictures[n].data(), 720, 480, rgb.data(), width, height, kConvertToRgb};
        ConvertField(job, 0, ConvertVariantFor(RtInstance().Cpu()));
        ConvertField(job, 1, ConvertVariantFor(RtInstance().Cpu()));
        return rgb;
    }

    const RtServices& services = RtServiceTable();
    std::vector<Frame> pictures; // the timeline's, as ffmpeg decodes its clips
};

TEST_F(ServicesTest, TheEditorGetsATimelineFrameInItsOwnPixelsAtAnySize)
{
    Frame picture(720 * 480 * 2);
    EXPECT_EQ(services.singleFrame(picture.data(), 30, FALSE), 0) << "no frame rendered for the editor yet";
    for (const auto& [width, height] : {std::pair{720, 480}, std::pair{360, 240}}) {
        const HostFrame frame = host->NewFrame(width, height);
        ASSERT_EQ(host->RenderFrame(list, 17, *segments[1], frame), kPlayDone);
        EXPECT_TRUE(host->Pixels(frame) == HostPixels(17, width, height)) << width << "x" << height;
    }
    // The single-frame service then renders from the same cut list.
    EXPECT_EQ(services.singleFrame(picture.data(), 30, FALSE), 1);
    EXPECT_TRUE(picture == pictures[30]);
    EXPECT_EQ(services.singleFrame(picture.data(), 30, TRUE), 0) << "no DV frames";
    EXPECT_TRUE(TakeDialogs().empty());
}

struct ContextCall {
    LONG first = -1;
    LONG argument = -1;
};
ContextCall g_call;

TEST_F(ServicesTest, DriHandsOutEveryFrameOfARangeABankAtATime)
{
    ASSERT_EQ(host->RenderFrame(list, 0, *segments[0], host->NewFrame(720, 480)), kPlayDone);
    DriContextTable table{[](LONG first, LONG*, LONG*, LONG*, LONG, LONG argument) { g_call = {first, argument}; }};
    DriContextLink link{nullptr, nullptr, &table};
    DriContext context{nullptr, &link};
    DriRecord record{};
    record.first = 0;
    record.last = static_cast<LONG>(expected.size()) - 1;
    record.argument = 77;
    ASSERT_TRUE(services.driBegin(&context, &record));
    EXPECT_EQ(g_call.first, 0);
    EXPECT_EQ(g_call.argument, 77);
    // 40 frames: two full banks and a part; every frame asked for in turn,
    // the odd ones with another kind, which the answer corrects.
    for (LONG n = 0; n <= record.last; ++n) {
        DWORD kind = n % 2 ? 0 : kDriYuy2;
        const BYTE* buffer = services.driGetFrame(n, &kind);
        ASSERT_TRUE(buffer) << "frame " << n;
        EXPECT_EQ(kind, kDriYuy2);
        ASSERT_TRUE(std::equal(pictures[n].begin(), pictures[n].end(), buffer)) << "frame " << n;
    }
    ASSERT_TRUE(services.driEnd());
    DWORD kind = kDriYuy2;
    EXPECT_EQ(services.driGetFrame(5, &kind), nullptr) << "after the end";
    EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(ServicesTest, TheStopServiceStopsAPassWithoutAMessage)
{
    ASSERT_EQ(host->Play(list, 0, static_cast<LONG>(expected.size()) - 1), kPlayDone);
    services.stop();
    EXPECT_EQ(RtInstance().Engine().StopReason(), kStopUser);
    EXPECT_EQ(RtInstance().Engine().RenderState(), kThreadStop);
    ASSERT_EQ(host->Stop(list), kPlayDone);
    EXPECT_TRUE(TakeDialogs().empty());
}

} // namespace
