// Superimposed tracks on the simulated board: a clip over another with
// opacity keys plays, through the engine's threads and as a still for the
// editor, the blend an independent render computes here from the two
// clips' pictures as ffmpeg decodes them; a clip that covers the one below
// at full opacity plays alone. A transition and a key of the maker's
// effect modules play through the engine's threads as well.
#include "engine_fixture.h"

#include "convertjob.h"
#include "fileclip.h"
#include "rtsegment.h"
#include "services.h"
#include "moduleinstance.h"

#include <functional>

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

// Every frame first..last as the engine's threads render it for the frame
// services, against want(n).
void ExpectServedFrames(LONG first, LONG last, const std::function<Frame(LONG)>& want, const std::string& what = {})
{
    const RtServices& services = RtServiceTable();
    DriRecord record{};
    record.first = first;
    record.last = last;
    ASSERT_TRUE(services.driBegin(nullptr, &record)) << what;
    for (LONG n = first; n <= last; ++n) {
        DWORD kind = kDriYuy2;
        const BYTE* buffer = services.driGetFrame(n, &kind);
        ASSERT_TRUE(buffer) << what << " frame " << n;
        const Frame expected = want(n);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buffer)) << what << " frame " << n;
    }
    ASSERT_TRUE(services.driEnd()) << what;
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
    ConvertField(job, 0, ConvertVariantFor(RtInstance().Cpu()));
    ConvertField(job, 1, ConvertVariantFor(RtInstance().Cpu()));
    EXPECT_TRUE(host->Pixels(still) == rgb);

    // ... and every frame of the segment through the engine's threads.
    ExpectServedFrames(0, kFrames - 1, [&](LONG n) { return Expected(n); });
    EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(LayersTest, AClipOverItsOwnFramesTakesThemFromTheDecodeItFollows)
{
    // The same file at the same offset on both tracks: one decode stream,
    // the upper clip's picture copied from it. Upper over lower at half
    // opacity is then the lower picture itself.
    auto same = host->ClipSegment(0, kFrames - 1, paths[0], 0);
    host->Superimpose(*same, paths[0], 0, {{0, 128}});
    ASSERT_EQ(host->Place(list, *same), kPlayDone);
    RtSegment& segment = *static_cast<RtCutList*>(list)->FindSegment(3);
    ASSERT_EQ(segment.streamCount, 1);
    ASSERT_EQ(host->RenderFrame(list, 5, *same, host->NewFrame(720, 480)), kPlayDone);
    ExpectServedFrames(0, 9, [&](LONG n) { return lower[std::size_t(n)]; });
}

TEST_F(LayersTest, ATitleIsBlendedByItsAlphaInsideItsRectangleAndRenderedOnce)
{
    // The editor's title: a colour at alpha 128 over x 100..299, lines
    // 50..149 of the picture, nothing elsewhere (B, G, R, A, bottom-up).
    constexpr int kB = 40, kG = 200, kR = 90, kA = 128;
    Frame bgra(720 * 480 * 4, 0);
    for (LONG y = 50; y < 150; ++y)
        for (LONG x = 100; x < 300; ++x) {
            BYTE* px = bgra.data() + (std::size_t(479 - y) * 720 + x) * 4;
            px[0] = kB, px[1] = kG, px[2] = kR, px[3] = kA;
        }
    host->titles["title.ptl"] = bgra;
    const HostTransparency alphaChannel{4, 0, 0};
    for (auto& segment : segments) {
        host->SuperimposeTitle(*segment, "title.ptl", &alphaChannel);
        ASSERT_EQ(host->Place(list, *segment), kPlayDone);
    }
    EXPECT_EQ(host->TitleRenders(), 1) << "one title, one cache entry";

    // Independently: the title's YUY2 and alpha by the conversion's
    // arithmetic, blended into the lower clip's pictures. Exact.
    const auto luma = (3736 * kB + 19235 * kG + 9798 * kR + 16384) >> 15;
    const auto cb = ((16384 * kB - 10855 * kG - 5529 * kR + 16384) >> 15) * 2 + 257;
    const auto cr = ((16384 * kR - 13720 * kG - 2664 * kB + 16384) >> 15) * 2 + 257;
    const int title[4] = {luma, std::clamp(cb / 2, 0, 255), luma, std::clamp(cr / 2, 0, 255)};
    const int w = kA * 4096 / 255;
    const std::vector<Frame> below = FfmpegPictures(paths[1]);
    ASSERT_EQ(host->RenderFrame(list, kFrames, *segments[1], host->NewFrame(720, 480)), kPlayDone);
    ExpectServedFrames(kFrames, kFrames + 9, [&](LONG n) {
        Frame want = below[std::size_t(n - kFrames)];
        for (LONG y = 50; y < 150; ++y)
            for (LONG x = 200; x < 600; ++x) {
                BYTE& out = want[std::size_t(y) * 1440 + x];
                out = static_cast<BYTE>(out + (((title[x % 4] - out) * w) >> 12));
            }
        return want;
    });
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

    // This board decides what plays in real time by the DV pass-through: the
    // editor renders the blended segment, not the one that passes its DV
    // frames, and a pass changes no decision the editor must hear of.
    LONG first = 0, last = 0, needsRender = -1;
    ASSERT_EQ(host->Query(list, 3, first, last, needsRender), kPlayDone);
    EXPECT_EQ(std::tuple(first, last, needsRender), std::tuple(LONG{0}, LONG{kFrames - 1}, LONG{1}));
    ASSERT_EQ(host->Query(list, kFrames + 3, first, last, needsRender), kPlayDone);
    EXPECT_EQ(std::tuple(first, needsRender), std::tuple(LONG{kFrames}, LONG{0}));
    ASSERT_EQ(host->Play(list, 0, kFrames + 9), kPlayDone);
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(host->invalidated.empty());
}

// The module bound with the maker's effect modules of the editor's plug-in
// folder beside it (the realtime effect plug-ins lie in the install folder).
class EffectPassTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        host->ShutDown();
        RtModuleUnload();
        RtModuleLoad(ProgramFolder() + "Plug-ins/");
        ASSERT_EQ(host->StartUp(), kPlayDone);
        ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    }
};

// A transition a realtime effect plug-in maps to the transition module
// (its stand-in mixes the sources by the position) and a luminance key (the
// second source where its luma reaches 128), every frame rendered on the
// engine's threads for the frame services, against ffmpeg's pictures.
TEST_F(EffectPassTest, ATransitionAndAKeyPlayThroughTheEngineThreads)
{
    const std::string a = Folders().Path("a.avi"), b = Folders().Path("b.avi");
    ASSERT_NE(mediatest::WriteClipFile(a, {clip_.begin(), clip_.begin() + kFrames}), 0u);
    ASSERT_NE(mediatest::WriteClipFile(b, {clip_.begin() + 40, clip_.begin() + 40 + kFrames}), 0u);
    const std::vector<Frame> pa = FfmpegPictures(a), pb = FfmpegPictures(b);
    ASSERT_EQ(pa.size(), std::size_t(kFrames));
    ASSERT_EQ(pb.size(), std::size_t(kFrames));
    const struct {
        const char* name;
        std::vector<BYTE> params;
        std::function<BYTE(BYTE under, BYTE over, const BYTE* overPair, LONG n)> draw;
    } cases[] = {
        {"Cross Dissolve",
         {},
         [](BYTE s1, BYTE s2, const BYTE*, LONG n) { return BYTE(s1 + (s2 - s1) * n / kFrames); }},
        {"fx-Tirvane Luminancekey", prrttest::ParamBlock(HostLumaKeyParams{128, {}}),
         [](BYTE under, BYTE over, const BYTE* pair, LONG) { return (pair[0] + pair[2]) / 2 >= 128 ? over : under; }},
    };
    for (const auto& c : cases) {
        auto segment = host->EffectSegment(0, kFrames - 1, c.name, a, 0, b, 0, false, c.params);
        ASSERT_EQ(host->Place(list, *segment), kPlayDone);
        ASSERT_EQ(static_cast<RtCutList*>(list)->FindSegment(3)->GetRootStatus(), kRtReady) << c.name;
        ASSERT_NO_FATAL_FAILURE(Show());
        ASSERT_EQ(host->RenderFrame(list, 0, *segment, host->NewFrame(720, 480)), kPlayDone);
        ASSERT_NO_FATAL_FAILURE(ExpectServedFrames(
            0, kFrames - 1,
            [&](LONG n) {
                const Frame& under = pa[std::size_t(n)];
                const Frame& over = pb[std::size_t(n)];
                Frame want(under.size());
                for (std::size_t i = 0; i < want.size(); ++i)
                    want[i] = c.draw(under[i], over[i], &over[i / 4 * 4], n);
                return want;
            },
            c.name));
    }
    EXPECT_TRUE(TakeDialogs().empty());
}

} // namespace
