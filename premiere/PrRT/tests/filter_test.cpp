// Filter clips: a title on the bottom track under the title motion filter
// is drawn by the filter (the real one, beside the module) over black, from
// the title's cached picture; the same filter called directly with the same
// title, block and positions draws the same frames. A filter the module
// does not know leaves the clip to the host.
#include "prrt_fixture.h"

#include "prefs.h"
#include "rtfilter.h"
#include "rtcomposite.h"
#include "rttitle.h"
#include "moduleinstance.h"

#include "kova/testsupport.h"
#include "platform/registry.h"
#include "prhost/filterhost.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace prrttest;

constexpr LONG W = 720, H = 480;
constexpr LONG kFrames = 20;

class FilterClipTest : public PluginModuleTest {
protected:
    void SetUp() override
    {
        PluginModuleTest::SetUp();
        // The title filter finds its support libraries through its key.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tirvane\\Premiere Filter Plug-in\\installation", 0,
                                 nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string lib = kova::test::LibDir();
        RegSetValueEx(key, "DestDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(lib.c_str()), lib.size() + 1);
        RegCloseKey(key);
    }
    // The title filter loaded by the editor's filter host as well, and a
    // parameter block its setup made.
    void LoadFilter()
    {
        filter = FilterHost::Load(ProgramFolder() + "Plug-ins/fl-Tirvane Title Motion Filter.prm");
        ASSERT_TRUE(filter->Loaded()) << LoadLibraryFailure();
        ASSERT_EQ(filter->Setup(0), 0);
        ASSERT_TRUE(filter->Params());
        block.assign(filter->Params(), filter->Params() + 1520);
        host->MakeCurrent();
    }
    void TearDown() override
    {
        filter.reset();
        PluginModuleTest::TearDown();
    }
    // The title's picture and alpha as the filter takes them: from its
    // rectangle's origin, at the opacity on both fields, in the cut list's
    // safe area.
    FilterPictureRecord TitleRecord(const TitleCacheEntry& title, BYTE* picture, WORD* alpha, WORD opacity)
    {
        const RtRect r = title.bounds;
        const std::size_t origin = std::size_t(r.top) * W + std::size_t(r.left);
        return {W, H, picture + origin * 2, alpha + origin, {r.left, r.top, r.right, r.bottom}, opacity, opacity,
                SafeArea(), 2 * W};
    }
    // The whole output picture for the filter to draw into.
    FilterPictureRecord OutputRecord(BYTE* pixels)
    {
        return {W, H, pixels, nullptr, {}, 0, 0, SafeArea(), 2 * W};
    }
    HostRect SafeArea()
    {
        const RtRect safe = CutList().OverscanRect();
        return {safe.left, safe.top, safe.right, safe.bottom};
    }

    std::unique_ptr<FilterHost> filter;
    std::vector<BYTE> block;
};

// An opaque block of colour in the editor's title picture (B, G, R, A,
// lines bottom to top).
std::vector<BYTE> TitlePicture()
{
    std::vector<BYTE> bgra(std::size_t(W) * H * 4, 0);
    for (LONG y = 120; y < 220; ++y)
        for (LONG x = 200; x < 400; ++x) {
            BYTE* px = bgra.data() + (std::size_t(H - 1 - y) * W + x) * 4;
            px[0] = 40, px[1] = 200, px[2] = 220, px[3] = 255;
        }
    return bgra;
}

TEST_F(FilterClipTest, ATitleUnderTheTitleMotionFilterIsDrawnByTheFilterOverBlack)
{
    ASSERT_NO_FATAL_FAILURE(LoadFilter());

    host->titles["title.ptl"] = TitlePicture();
    auto segment = host->ClipSegment(0, kFrames - 1, "title.ptl", 0);
    host->TitleOnTrack0(*segment, "title.ptl");
    host->Filter(*segment, "fl-Tirvane Title Motion Filter", block);
    ASSERT_EQ(host->Place(list, *segment), kPlayDone);

    RtSegment* s = CutList().FindSegment(3);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->GetRootStatus(), kRtReady);
    const auto* stack = static_cast<const RtLayerStack*>(s->root.get());
    ASSERT_EQ(stack->Child()->GetType(), kRtFilter);
    const auto& clip = static_cast<const RtFilterClip&>(*stack->Child());
    EXPECT_TRUE(clip.IsTitleMotionFilter());
    ASSERT_EQ(clip.Child()->GetType(), kRtTitle);
    const TitleCacheEntry& title = *static_cast<const RtTitleClip&>(*clip.Child()).Entry();

    // The filter called directly: the same title at its rectangle's origin,
    // over black, with the same block, set up and then frame by frame.
    std::vector<BYTE> picture(title.picture);
    std::vector<WORD> alpha(title.alpha);
    FilterPictureRecord source = TitleRecord(title, picture.data(), alpha.data(), 4096);
    std::vector<BYTE> expected(std::size_t(W) * H * 2);
    FilterPictureRecord output = OutputRecord(expected.data());
    ASSERT_EQ(filter->Realtime(-1, kFrames, block.data(), &source, &output), 0);

    std::vector<BYTE> rendered(std::size_t(W) * H * 2, 0x55);
    RtObject& root = s->Shown();
    root.BeginRender();
    for (LONG n : {0, 4, 9, 15}) {
        for (std::size_t i = 0; i < expected.size(); i += 2)
            expected[i] = 0x10, expected[i + 1] = 0x80;
        ASSERT_EQ(filter->Realtime(n, kFrames, block.data(), &source, &output), 0);
        root.RenderFrame(n, rendered.data(), nullptr);
        EXPECT_TRUE(rendered == expected) << "frame " << n;
        EXPECT_TRUE(std::any_of(rendered.begin(), rendered.end(), [](BYTE b) { return b > 0x80; }))
            << "the title shows at frame " << n;
    }
    root.EndRender();
    EXPECT_EQ(host->TitleRenders(), 1) << "the filter draws from the cached title";
}

TEST_F(FilterClipTest, AboveTheBottomTrackTheFilterDrawsOverTheClipBelowWithItsAlphaScaledByTheOpacity)
{
    ASSERT_NO_FATAL_FAILURE(LoadFilter());

    const std::string below = WriteClip("below.avi", kFrames);
    host->titles["title.ptl"] = TitlePicture();
    auto segment = host->ClipSegment(0, kFrames - 1, below, 0);
    const HostTransparency none{0, 0, 0};
    host->SuperimposeTitle(*segment, "title.ptl", &none, {{0, 128}}); // half opacity throughout
    host->Filter(*segment, "fl-Tirvane Title Motion Filter", block, true);
    ASSERT_EQ(host->Place(list, *segment), kPlayDone);
    RtSegment* s = CutList().FindSegment(3);
    ASSERT_EQ(s->GetRootStatus(), kRtReady);
    const auto& composite = *static_cast<const RtLayerStack&>(*s->root).Child();
    ASSERT_EQ(composite.GetType(), kRtComposite);
    const auto& clip = static_cast<const RtFilterClip&>(*static_cast<const RtCompositeClip&>(composite).Upper());
    const TitleCacheEntry& title = *static_cast<const RtTitleClip&>(*clip.Child()).Entry();

    // The filter called directly over the clip's picture, the title's alpha
    // halved on both fields (opacity 2048 of 4096).
    const std::vector<Frame> pictures = FfmpegPictures(below);
    std::vector<BYTE> picture(title.picture);
    std::vector<WORD> scaled(title.alpha.size());
    for (std::size_t i = 0; i < scaled.size(); ++i)
        scaled[i] = static_cast<WORD>(title.alpha[i] * 2048u / 4096u);
    FilterPictureRecord source = TitleRecord(title, picture.data(), scaled.data(), 2048);
    Frame expected;
    FilterPictureRecord output = OutputRecord(nullptr);
    ASSERT_EQ(filter->Realtime(-1, kFrames, block.data(), &source, &output), 0);
    source.opacityEven = source.opacityOdd = 4096;

    RtObject& root = s->Shown();
    root.BeginRender();
    for (LONG n : {2, 11}) {
        expected = pictures[std::size_t(n)];
        output.pixels = expected.data();
        ASSERT_EQ(filter->Realtime(n, kFrames, block.data(), &source, &output), 0);
        Frame rendered(std::size_t(W) * H * 2);
        root.RenderFrame(n, rendered.data(), nullptr);
        EXPECT_TRUE(rendered == expected) << "frame " << n;
        EXPECT_FALSE(rendered == pictures[std::size_t(n)]) << "the title shows at frame " << n;
    }
    root.EndRender();
}

// A DV clip under the maker's video filter plays in real time: at each
// frame the filter draws into the output from the clip's decoded picture
// (the test filter draws its negative), the picture ffmpeg decodes.
TEST_F(FilterClipTest, TheVideoFilterDrawsEachFrameFromTheClipsDecodedPicture)
{
    const std::string path = WriteClip("filtered.avi", kFrames);
    auto segment = host->ClipSegment(0, kFrames - 1, path, 0);
    host->Filter(*segment, "fl-Tirvane Video Filter", std::vector<BYTE>(16, 0));
    ASSERT_EQ(host->Place(list, *segment), kPlayDone);
    RtSegment* s = CutList().FindSegment(3);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->GetRootStatus(), kRtReady);
    const std::vector<Frame> pictures = FfmpegPictures(path);
    ASSERT_EQ(pictures.size(), std::size_t(kFrames));
    RtObject& root = s->Shown();
    root.BeginRender();
    for (LONG n : {0, 7, kFrames - 1}) {
        Frame expected = pictures[std::size_t(n)];
        std::transform(expected.begin(), expected.end(), expected.begin(), [](BYTE b) { return BYTE(255 - b); });
        Frame rendered(std::size_t(W) * H * 2);
        root.RenderFrame(n, rendered.data(), nullptr);
        EXPECT_TRUE(rendered == expected) << "frame " << n;
    }
    root.EndRender();
}

// A filter clip superimposed at half opacity: how the composite draws it by
// the filter, the filter's answer to the query (the test filter answers its
// block's first byte), the host's transparency kind and the quick
// transparency preference.
TEST_F(FilterClipTest, TheCompositeDrawsAFilterClipByItsFilterItsQueryAndTheTransparency)
{
    ASSERT_NO_FATAL_FAILURE(LoadFilter());
    const std::string lowerPath = WriteClip("lower.avi", kFrames);
    const std::string upperPath = Folders().Path("upper.avi");
    ASSERT_NE(mediatest::WriteClipFile(upperPath, {tape.begin() + 40, tape.begin() + 40 + kFrames}), 0u);
    host->titles["title.ptl"] = TitlePicture();
    constexpr LONG kNoSettings = -1;
    enum Filter { kVideoQuery0, kVideoQuery1, kTitleMotion };
    const struct {
        Filter filter;
        LONG kind;
        bool quick;
        LONG status, mode;
        BOOL alpha, opaque, clearFirst;
    } cases[] = {
        {kVideoQuery0, kNoSettings, false, kRtReady, 0, FALSE, TRUE, FALSE},
        {kVideoQuery0, 4, false, kRtReady, 4, FALSE, TRUE, FALSE},
        {kVideoQuery0, 5, false, kRtReady, 5, FALSE, TRUE, FALSE},
        {kVideoQuery1, kNoSettings, false, kRtReady, 0, FALSE, FALSE, TRUE},
        {kVideoQuery1, 0, false, kRtReady, 0, FALSE, FALSE, TRUE},
        {kVideoQuery1, 0, true, kRtReady, 4, FALSE, FALSE, FALSE},
        {kVideoQuery1, 4, false, kRtReady, 4, FALSE, FALSE, FALSE},
        {kVideoQuery1, 6, false, kRtNeedsRender, {}, {}, {}, {}},
        {kTitleMotion, kNoSettings, false, kRtNeedsRender, {}, {}, {}, {}},
        {kTitleMotion, kNoSettings, true, kRtReady, 4, FALSE, FALSE, FALSE},
        {kTitleMotion, 0, false, kRtReady, 0, FALSE, FALSE, FALSE},
        {kTitleMotion, 4, false, kRtReady, 4, FALSE, FALSE, FALSE},
        {kTitleMotion, 5, false, kRtReady, 5, FALSE, FALSE, FALSE},
    };
    const std::vector<std::pair<LONG, LONG>> half{{0, 128}};
    const RtPrefs before = RtInstance().Prefs();
    RtPrefs prefs = before;
    prefs.tagged = TRUE; // a block the module takes
    for (const auto& c : cases) {
        const std::string what =
            std::to_string(int(c.filter)) + " kind " + std::to_string(c.kind) + (c.quick ? " quick" : "");
        prefs.quickTransparency = c.quick;
        ASSERT_TRUE(RtInstance().AdoptPrefs(EncodePrefs(prefs).data()));
        const HostTransparency settings{c.kind, 0, 0};
        const HostTransparency* transparency = c.kind == kNoSettings ? nullptr : &settings;
        auto segment = host->ClipSegment(0, kFrames - 1, lowerPath, 0);
        if (c.filter == kTitleMotion) {
            host->SuperimposeTitle(*segment, "title.ptl", transparency, half);
            host->Filter(*segment, "fl-Tirvane Title Motion Filter", block, true);
        } else {
            host->Superimpose(*segment, upperPath, 0, half, transparency);
            host->Filter(*segment, "fl-Tirvane Video Filter", {BYTE(c.filter == kVideoQuery1 ? 1 : 0)}, true);
        }
        ASSERT_EQ(host->Place(list, *segment), kPlayDone) << what;
        RtSegment* s = CutList().FindSegment(3);
        ASSERT_TRUE(s) << what;
        EXPECT_EQ(s->GetRootStatus(), c.status) << what;
        if (c.status != kRtReady) { // the host renders the segment
            EXPECT_EQ(s->root->GetType(), kRtRender) << what;
            continue;
        }
        const RtObject& child = *static_cast<const RtLayerStack&>(*s->root).Child();
        ASSERT_EQ(child.GetType(), kRtComposite) << what;
        const auto& composite = static_cast<const RtCompositeClip&>(child);
        EXPECT_EQ(composite.Mode(), c.mode) << what;
        EXPECT_EQ(composite.AlphaInUse(), c.alpha) << what;
        EXPECT_EQ(composite.OpaqueSource(), c.opaque) << what;
        EXPECT_EQ(composite.ClearFirst(), c.clearFirst) << what;
    }
    prefs.quickTransparency = before.quickTransparency;
    ASSERT_TRUE(RtInstance().AdoptPrefs(EncodePrefs(prefs).data()));
}

// Drawn: a video filter that answers its query with 0 renders the clip's
// negative into the work picture, blended over the clip below by the
// opacity; one that answers otherwise draws onto the output itself.
TEST_F(FilterClipTest, AVideoFilterClipIsBlendedOrDrawsOntoTheOutputByItsQuery)
{
    const std::string lowerPath = WriteClip("lower.avi", kFrames);
    const std::string upperPath = Folders().Path("upper.avi");
    ASSERT_NE(mediatest::WriteClipFile(upperPath, {tape.begin() + 40, tape.begin() + 40 + kFrames}), 0u);
    const std::vector<Frame> lower = FfmpegPictures(lowerPath);
    const std::vector<Frame> upper = FfmpegPictures(upperPath);
    ASSERT_EQ(upper.size(), std::size_t(kFrames));
    for (const BYTE query : {0, 1}) {
        auto segment = host->ClipSegment(0, kFrames - 1, lowerPath, 0);
        host->Superimpose(*segment, upperPath, 0, {{0, 128}});
        host->Filter(*segment, "fl-Tirvane Video Filter", {query}, true);
        ASSERT_EQ(host->Place(list, *segment), kPlayDone);
        RtSegment* s = CutList().FindSegment(3);
        ASSERT_EQ(s->GetRootStatus(), kRtReady);
        RtObject& root = s->Shown();
        root.BeginRender();
        for (LONG n : {0, 12}) {
            Frame expected = upper[std::size_t(n)];
            std::transform(expected.begin(), expected.end(), expected.begin(), [](BYTE b) { return BYTE(255 - b); });
            if (query == 0) // half opacity: out + floor((upper - out) x 2048 / 4096)
                for (std::size_t i = 0; i < expected.size(); ++i)
                    expected[i] = BYTE(lower[n][i] + ((expected[i] - lower[n][i]) * 2048 >> 12));
            Frame rendered(std::size_t(W) * H * 2);
            root.RenderFrame(n, rendered.data(), nullptr);
            EXPECT_TRUE(rendered == expected) << "query " << int(query) << " frame " << n;
        }
        root.EndRender();
    }
}

TEST_F(FilterClipTest, AFilterTheModuleDoesNotKnowLeavesTheClipToTheHost)
{
    host->titles["title.ptl"] = TitlePicture();
    auto segment = host->ClipSegment(0, kFrames - 1, "title.ptl", 0);
    host->TitleOnTrack0(*segment, "title.ptl");
    host->Filter(*segment, "Gaussian Blur", {});
    ASSERT_EQ(host->Place(list, *segment), kPlayDone);
    LONG first = 0, last = 0, needsRender = 0;
    ASSERT_EQ(host->Query(list, 3, first, last, needsRender), kPlayDone);
    EXPECT_EQ(needsRender, 1);
    EXPECT_NE(CutList().FindSegment(3)->GetRootStatus(), kRtReady);
}

} // namespace
