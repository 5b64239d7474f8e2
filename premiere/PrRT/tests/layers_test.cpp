// Superimposed tracks on the simulated board: a clip over another with
// opacity keys plays, through the engine's threads and as a still for the
// editor, the blend an independent render computes here from the two
// clips' pictures as ffmpeg decodes them; a clip that covers the one below
// at full opacity plays alone.
#include "engine_fixture.h"

#include "convertjob.h"
#include "fileclip.h"
#include "services.h"

namespace {

using namespace prrtenginetest;

constexpr LONG kFrames = 30;

// The opacity of each field t frames into the clip, by the keys' arithmetic:
// the even lines' field at the later half frame, the odd lines' at the
// earlier one.
std::array<int, 2> Opacity(const std::vector<std::pair<LONG, LONG>>& keys, LONG t)
{
    std::size_t i0 = 0;
    for (std::size_t i = keys.size(); i-- > 0;)
        if (keys[i].first < t) {
            i0 = i;
            break;
        }
    std::size_t i1 = keys.size() - 1;
    for (std::size_t i = i0; i < keys.size(); ++i)
        if (t <= keys[i].first) {
            i1 = i;
            break;
        }
    const std::int64_t v0 = keys[i0].second * 16, v1 = keys[i1].second * 16;
    if (i0 == i1)
        return {int(v0), int(v0)};
    const std::int64_t d = 2 * (keys[i1].first - keys[i0].first) + 2;
    const std::int64_t k0 = 2 * (t - keys[i0].first) + 2, k1 = k0 - 1;
    return {int(((d - k0) * v0 + k0 * v1) / d), int(((d - k1) * v0 + k1 * v1) / d)};
}

// The upper over the lower, each field by its opacity: out + floor((upper -
// out) x op / 4096) for every byte. Exact: no tolerance.
Frame Blend(const Frame& lower, const Frame& upper, std::array<int, 2> op)
{
    Frame out = lower;
    const std::size_t line = 720 * 2;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int o = op[(i / line) % 2];
        out[i] = static_cast<BYTE>(lower[i] + (((upper[i] - lower[i]) * o) >> 12));
    }
    return out;
}

class LayersTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(BuildTimeline({{40, kFrames}, {0, 10}}, false));
        const std::string upperPath = Folders().Path("upper.avi");
        ASSERT_NE(mediatest::WriteClipFile(upperPath, {clip_.begin(), clip_.begin() + kFrames}), 0u);
        host->Superimpose(*segments[0], upperPath, 0, keys);
        ASSERT_EQ(host->Place(list, *segments[0]), kPlayDone);
        host->Superimpose(*segments[1], upperPath, 5, {});
        ASSERT_EQ(host->Place(list, *segments[1]), kPlayDone);
        ASSERT_NO_FATAL_FAILURE(Show());
        lower = FfmpegPictures(paths[0]);
        upper = FfmpegPictures(upperPath);
        ASSERT_EQ(lower.size(), std::size_t(kFrames));
        ASSERT_EQ(upper.size(), std::size_t(kFrames));
    }
    Frame Expected(LONG n) const { return Blend(lower[n], upper[n], Opacity(keys, n)); }

    const std::vector<std::pair<LONG, LONG>> keys{{0, 0}, {10, 256}, {20, 96}};
    std::vector<Frame> lower, upper;
};

TEST_F(LayersTest, OpacityKeysBlendTheUpperClipOverTheLowerOne)
{
    // A still for the editor (rendered on the host's thread) ...
    const HostFrame still = host->NewFrame(720, 480);
    ASSERT_EQ(host->RenderFrame(list, 5, *segments[0], still), kPlayDone);
    Frame rgb(720 * 480 * 4);
    Frame picture = Expected(5);
    const FrameConvertJob job{picture.data(), 720, 480, rgb.data(), 720, 480, kConvertToRgb};
    ConvertField(job, 0);
    ConvertField(job, 1);
    EXPECT_TRUE(host->Pixels(still) == rgb);

    // ... and every frame of the segment through the engine's threads.
    const RtServices& services = RtServiceTable();
    DriRecord record{};
    record.first = 0;
    record.last = kFrames - 1;
    ASSERT_TRUE(services.driBegin(nullptr, &record));
    for (LONG n = 0; n < kFrames; ++n) {
        DWORD kind = kDriYuy2;
        const BYTE* buffer = services.driGetFrame(n, &kind);
        ASSERT_TRUE(buffer) << "frame " << n;
        const Frame want = Expected(n);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), buffer)) << "frame " << n;
    }
    ASSERT_TRUE(services.driEnd());
    EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(LayersTest, AClipCoveringTheOneBelowPlaysAloneAndPassesItsDvFramesThrough)
{
    auto& cutList = *static_cast<RtCutList*>(list);
    const auto* stack = static_cast<const RtLayerStack*>(cutList.FindSegment(kFrames + 3)->root.get());
    ASSERT_EQ(stack->Child()->GetType(), kRtFileClip);
    const auto* alone = static_cast<const RtFileClip*>(stack->Child());
    EXPECT_EQ(alone->InPoint(), 5);
    EXPECT_TRUE(alone->IsDirectDv());
    EXPECT_EQ(cutList.FindSegment(3)->root->IsDirectDv(), FALSE) << "the keyed segment blends";
}

} // namespace
