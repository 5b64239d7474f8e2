// The filter as the editor loads it: by path from the library folder, its
// support libraries found through the registry. A title drawn through
// xFilter is compared with the same title drawn by fxhost directly, on one
// thread, with the same effects and timing.
#include "pixels.h"

#include "fxhost.h"
#include "kova/testsupport.h"
#include "platform/registry.h"
#include "prhost/filterhost.h"
#include "tonix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int W = 720, H = 480;
// The test for a missing installation deletes the last part of this path, then SetInstallFolder
// makes it again.
constexpr const char* kFilterKey = "SOFTWARE\\Tirvane\\Premiere Filter Plug-in\\installation";

// Every test starts with the registry naming the library folder. Loading is a separate step, so
// that a test can change the registry or the host's settings before the filter's first call.
class TitleFilterTest : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        SetInstallFolder(kova::test::LibDir().c_str());
    }
    // folder null: the key without "DestDir".
    static void SetInstallFolder(const char* folder)
    {
        // RegCreateKeyEx opens the key if it is there and makes it if not, so this works both
        // after the key was deleted and to change an existing value.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kFilterKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size of a REG_SZ value includes the terminating zero, hence the + 1.
        if (folder)
            RegSetValueEx(key, "DestDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), std::strlen(folder) + 1);
        else
            RegDeleteValue(key, "DestDir");
        RegCloseKey(key);
    }
    void LoadFilter()
    {
        host = FilterHost::Load(kova::test::LibDir() + "/fl-Tirvane Title Motion Filter.prm");
        ASSERT_TRUE(host->Loaded()) << LoadLibraryFailure();
    }
    // A block of 60 frames with these effects and times, made by setup.
    void MakeBlock(const char* in, int inFrames, const char* out, int outFrames)
    {
        // Setup has to run first: it makes the block that the lines below write into.
        ASSERT_EQ(host->Setup(0), 0);
        ASSERT_TRUE(host->Params());
        BYTE* block = host->Params();
        // Clearing all 512 bytes leaves no tail of a longer name that was there before.
        std::memset(block + 292, 0, 512);
        std::strcpy(reinterpret_cast<char*>(block + 292), in);
        std::memset(block + 804, 0, 512);
        std::strcpy(reinterpret_cast<char*>(block + 804), out);
        // The times go in as they are, with no check against the 60 frames, so that a test can
        // store times no setup would make.
        std::memcpy(block + 1380 + 8, &inFrames, 4);
        std::memcpy(block + 1380 + 20, &outFrames, 4);
    }
    std::unique_ptr<FilterHost> host;
};

// A title in the editor's map (rows bottom first): an opaque block of one
// colour and, when soft, a half-transparent band under it. The filter turns
// its source upside down: every render gets a new one.
void DrawTitle(HostPixelMap* map, bool soft)
{
    std::memset(map->pixels, 0, std::size_t(W) * H * 4);
    // Rows 100 to 199 are the solid block, rows 200 to 219 the band. Picture row y lies at memory
    // row H - 1 - y, so row 150 is memory row 329; the tests find their pixels by the same sum.
    for (int y = 100; y < 200 + (soft ? 20 : 0); ++y)
        for (int x = 200; x < 400; ++x) {
            BYTE* p = map->pixels + std::size_t(H - 1 - y) * W * 4 + x * 4;
            const bool band = y >= 200;
            p[0] = 40, p[1] = band ? 90 : 200, p[2] = 220, p[3] = band ? 128 : 255;
        }
}

// What the filter should give: the same steps, fxhost drawing both fields
// of each pass on this thread.
std::vector<BYTE> Expected(const HostPixelMap* source, const char* in, int inFrames, const char* out, int outFrames,
                           int frame)
{
    // Works on a copy, because FlipRows turns the rows in place and the caller still has to give
    // the source to the filter.
    std::vector<BYTE> pixels(source->pixels, source->pixels + std::size_t(W) * H * 4);
    std::vector<BYTE> key(std::size_t(W) * H * 2), colour(key.size());
    // Two frames are drawn: the key starts at luma 0, so what the title adds to it measures its
    // coverage, and the colour frame starts at luma 235, so the title's colours are drawn over
    // white.
    FillYuy2(key.data(), W, H, 0);
    FillYuy2(colour.data(), W, H, 235);
    FlipRows(pixels.data(), W, H);
    const TitleBox box = TitleBoundingBox(pixels.data(), W, H);
    const int w = box.right - box.left, h = box.bottom - box.top;
    std::vector<BYTE> plane(std::size_t(w) * h * 2);
    std::vector<WORD> weights(std::size_t(w) * h);
    // The title has the size of its box, not of the frame. Its rows are 2 * w bytes, two bytes a
    // pixel, and titleLeft and titleTop below put it back in its place.
    YuvaImage title{0, 0, w, h, 2 * w, 0, plane.data(), weights.data()};
    EffectContext c;
    c.titleLength = 60;
    c.inDuration = inFrames;
    c.outDuration = outFrames;
    c.inEffectName = in;
    c.outEffectName = out;
    c.frameWidth = W;
    c.frameHeight = H;
    c.frameStride = 2 * W;
    c.titleLeft = box.left;
    c.titleTop = box.top;
    c.titleKind = kEffTitleYuva;
    c.title = &title;
    c.currentFrame = frame;
    // One begin and one end enclose both passes. The context holds only the addresses of the
    // planes, so they can be filled after this call and again between the passes.
    EXPECT_TRUE(EffCalculateBegin(&c));
    TitleKeyToYuy2(pixels.data(), W, H, plane.data(), weights.data(), box);
    c.framePixels = key.data();
    EffCalculateEven(&c);
    EffCalculateOdd(&c);
    // Reuses the planes of the key pass, so both fields of the key must be drawn before this line.
    TitleColourToYuy2(pixels.data(), W, H, plane.data(), weights.data(), box);
    c.framePixels = colour.data();
    EffCalculateEven(&c);
    EffCalculateOdd(&c);
    EffCalculateEnd(&c);
    std::vector<BYTE> result(std::size_t(W) * H * 4);
    Tonix_YUV2RGB(result.data(), colour.data(), W, H);
    // Comes after the colour conversion: it writes the key into the alpha bytes of pixels that are
    // already there.
    KeyToAlpha(key.data(), result.data(), W, H);
    return result;
}

// Takes the map as W by H without padding between rows; it doesn't fit the 640 wide maps.
std::vector<BYTE> Bytes(const HostPixelMap* map) { return {map->pixels, map->pixels + std::size_t(W) * H * 4}; }

} // namespace

// First in the file: the filter loads once per process and stays.
TEST_F(TitleFilterTest, WithoutItsInstallationFolderTheFilterAnswersOneEveryCall)
{
    // The working folder is compared at the end: loading the support libraries must leave the
    // process where it was.
    char before[4096];
    ASSERT_TRUE(getcwd(before, sizeof before));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tirvane\\Premiere Filter Plug-in", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(key, "installation"), ERROR_SUCCESS);
    RegCloseKey(key);
    LoadFilter();
    // With the whole key gone the call fails without a message; with the key there but no
    // "DestDir", as below, each failed call shows one.
    EXPECT_EQ(host->Call(kFilterRender), 1);
    EXPECT_TRUE(TakeDialogs().empty());

    SetInstallFolder(nullptr);
    EXPECT_EQ(host->Call(kFilterRender), 1);
    EXPECT_EQ(host->Call(kFilterSetup), 1);
    const auto dialogs = TakeDialogs();
    // Two failed calls, two dialogs: the filter tries again at each call and doesn't remember the
    // failure, which is why it can load below once the folder is right.
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].text, "Not Load DLL <Luminance>");

    SetInstallFolder(kova::test::LibDir().c_str());
    EXPECT_EQ(host->Call(kFilterCleanup), 1); // loaded: selector 4 answers 1 by itself
    // Selector 7 tells the two states apart: it answers 0 only when the libraries are loaded,
    // while selector 4 answers 1 either way.
    EXPECT_EQ(host->Call(7), 0);
    char after[4096];
    ASSERT_TRUE(getcwd(after, sizeof after));
    EXPECT_STREQ(after, before);
}

TEST_F(TitleFilterTest, UnusableSettingsAreReportedOnceUntilTheyServeAgain)
{
    LoadFilter();
    host->settings[kSettingWidth] = 0;
    EXPECT_EQ(host->Call(kFilterRender), 1);
    // The second failure is silent: two calls leave one dialog.
    EXPECT_EQ(host->Call(kFilterRender), 1);
    auto dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "This plugin cannot operate with the current project settings. Check the settings. "
                               "For more details, read the manual.");
    host->settings[kSettingWidth] = 720;
    // One call with usable settings arms the message again, so the next failure shows a new
    // dialog.
    EXPECT_EQ(host->Call(7), 0);
    host->settings[kSettingWidth] = 0;
    EXPECT_EQ(host->Call(7), 1);
    EXPECT_EQ(TakeDialogs().size(), 1u);
    // The width is still 0 here, yet the call answers 0: a nonzero privateData skips the check of
    // the settings.
    host->Record().privateData = 1; // the settings are not asked
    EXPECT_EQ(host->Call(7), 0);
}

TEST_F(TitleFilterTest, SetupMakesTheBlockForTheProject)
{
    HostSegmentClipNode clip{kSegmentClip, "/titles/opening.ptl"};
    // The filter's node links to the clip's, and through that link setup finds the title's path.
    // The nodes are locals of the test and outlive every call that reads them.
    HostSegmentFilterNode filter{kSegmentFilter, "fl-Tirvane Title Motion Filter",
                                 reinterpret_cast<HostSegmentNode*>(&clip), 0, 1};
    HostSegmentEntry entry{reinterpret_cast<HostSegmentNode*>(&filter), nullptr};
    const HostSegmentList list{&entry};
    const struct {
        int width, height;
        std::int32_t duration, pal;
    } cases[] = {{720, 576, 25, 1}, {720, 480, 30, 0}, {640, 480, 30, 0}};
    // The default times are one second, 25 frames at 576 lines and 30 at 480. The 640 x 480 case
    // shows that the height decides, not the width.
    for (const auto& c : cases) {
        LoadFilter();
        host->segments = &list;
        host->settings[kSettingWidth] = c.width;
        host->settings[kSettingHeight] = c.height;
        ASSERT_EQ(host->Setup(12), 0);
        const BYTE* block = host->Params();
        ASSERT_TRUE(block);
        // Read from the raw block: the path at 8, the ".ptl" flag at 268, the pal flag at 288, and
        // the length and times in the context at 1380.
        std::int32_t in, out, pal, length, ptl;
        std::memcpy(&in, block + 1380 + 8, 4);
        std::memcpy(&out, block + 1380 + 20, 4);
        std::memcpy(&pal, block + 288, 4);
        std::memcpy(&length, block + 1380 + 4, 4);
        std::memcpy(&ptl, block + 268, 4);
        EXPECT_EQ(in, c.duration) << c.height;
        EXPECT_EQ(out, c.duration);
        EXPECT_EQ(pal, c.pal);
        EXPECT_EQ(length, 60);
        EXPECT_STREQ(reinterpret_cast<const char*>(block + 8), "/titles/opening.ptl");
        EXPECT_EQ(ptl, 1);
    }
}

TEST_F(TitleFilterTest, ATitleDrawnThroughTheFilterIsTheTitleFxhostDraws)
{
    LoadFilter();
    ASSERT_NO_FATAL_FAILURE(MakeBlock("Slide Left A", 20, "Wipe Down", 20));
    HostPixelMap* source = host->NewMap(W, H);
    HostPixelMap* destination = host->NewMap(W, H);
    // With 20 frames in and 20 out of 60, frames 0 and 7 lie in the entrance, 30 in the hold, 45
    // and 59 in the exit.
    for (int frame : {0, 7, 30, 45, 59}) {
        DrawTitle(source, true);
        // Must come before Render, which turns the source over; the same reason makes DrawTitle
        // run again for each frame.
        const auto expected = Expected(source, "Slide Left A", 20, "Wipe Down", 20, frame);
        // A filler the title doesn't contain, so that pixels the filter fails to write differ from
        // the expected ones.
        std::memset(destination->pixels, 0x55, std::size_t(W) * H * 4);
        ASSERT_EQ(host->Render(frame, source, destination), 0);
        EXPECT_TRUE(Bytes(destination) == expected) << "frame " << frame;
        // The next render gets its block at another address, so nothing kept from the last call
        // may point into the old one.
        host->MoveParams();
    }
    // Frame 59 ends the wipe: nothing of the title is left.
    EXPECT_EQ(destination->pixels[std::size_t(H - 1 - 150) * W * 4 + 300 * 4 + 3], 0);
    DrawTitle(source, true);
    ASSERT_EQ(host->Render(30, source, destination), 0);
    const BYTE* held = destination->pixels + std::size_t(H - 1 - 150) * W * 4 + 300 * 4;
    EXPECT_EQ(held[3], 255); // the hold shows the whole title
    // The colour went to YUV and back, which rounds, hence the tolerance.
    EXPECT_NEAR(held[1], 200, 3);
    // Row 210 is in the band. Its alpha went through the key's coarser scale, where luma 117 comes
    // back as 117 * 255 / 235 = 126, so an exact 128 can't be asked for.
    EXPECT_NEAR(destination->pixels[std::size_t(H - 1 - 210) * W * 4 + 300 * 4 + 3], 128, 2);
    EXPECT_EQ(host->LiveMaps(), 0);
    EXPECT_EQ(host->LiveBlocks(), 1); // the parameter block alone
    EXPECT_TRUE(TakeDialogs().empty());
}

TEST_F(TitleFilterTest, TheRealtimeEntryDrawsWhatTheEditorsCallDraws)
{
    LoadFilter();
    ASSERT_NO_FATAL_FAILURE(MakeBlock("Dissolve Slide Up A", 20, "Wipe Left", 20));
    // The realtime entry writes into the block it is given, so it gets its own copy and the host's
    // block stays as made.
    std::vector<BYTE> block(host->Params(), host->Params() + 1520);
    HostPixelMap* source = host->NewMap(W, H);
    HostPixelMap* destination = host->NewMap(W, H);

    // The playback module's title: the colour title over the box, opaque.
    DrawTitle(source, false);
    std::vector<BYTE> pixels(source->pixels, source->pixels + std::size_t(W) * H * 4);
    FlipRows(pixels.data(), W, H);
    const TitleBox box = TitleBoundingBox(pixels.data(), W, H);
    const int w = box.right - box.left, h = box.bottom - box.top;
    std::vector<BYTE> plane(std::size_t(w) * h * 2);
    std::vector<WORD> weights(std::size_t(w) * h);
    TitleColourToYuy2(pixels.data(), W, H, plane.data(), weights.data(), box);
    // The box's planes are copied to their place in planes of frame size, because the record below
    // describes a title inside a whole frame, with rows of 2 * W bytes.
    std::vector<BYTE> titleFrame(std::size_t(W) * H * 2);
    std::vector<WORD> titleWeights(std::size_t(W) * H);
    for (int y = 0; y < h; ++y) {
        // Both copies take w * 2 bytes a row: two bytes a pixel in the colour plane, one WORD a
        // pixel in the weights.
        std::memcpy(&titleFrame[(std::size_t(box.top + y) * W + box.left) * 2], &plane[std::size_t(y) * w * 2], w * 2);
        std::memcpy(&titleWeights[std::size_t(box.top + y) * W + box.left], &weights[std::size_t(y) * w], w * 2);
    }
    // Counted in pixels: doubled for the byte pointer below, used as it is for the WORD pointer.
    const std::size_t origin = std::size_t(box.top) * W + box.left;
    FilterPictureRecord title{W,
                              H,
                              titleFrame.data() + origin * 2,
                              titleWeights.data() + origin,
                              {box.left, box.top, box.right, box.bottom},
                              4096,
                              4096,
                              {},
                              2 * W};
    std::vector<BYTE> frame(std::size_t(W) * H * 2);
    FilterPictureRecord output{W, H, frame.data(), nullptr, {}, 0, 0, {}, 2 * W};

    for (int at : {5, 30, 50}) {
        DrawTitle(source, false);
        ASSERT_EQ(host->Render(at, source, destination), 0);
        // The same white ground as the colour frame in Expected; on another one the two pictures
        // would differ wherever the title doesn't cover.
        FillYuy2(frame.data(), W, H, 235);
        // Frame -1 is the set-up call, made before each drawn frame; the frame must still be plain
        // white after it, luma 235 in the even bytes and 128 in the odd ones.
        ASSERT_EQ(host->Realtime(-1, 60, block.data(), &title, &output), 0);
        EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [&, i = 0](BYTE b) mutable {
            return b == ((i++ & 1) ? 128 : 235);
        })) << "the set-up call draws nothing";
        ASSERT_EQ(host->Realtime(at, 60, block.data(), &title, &output), 0);
        std::vector<BYTE> drawn(std::size_t(W) * H * 4);
        Tonix_YUV2RGB(drawn.data(), frame.data(), W, H);
        bool same = true;
        // Every fourth byte is skipped: the realtime entry draws only a colour frame, so there is
        // no key to compare with the filter's alpha.
        for (std::size_t i = 0; i < drawn.size() && same; ++i)
            same = i % 4 == 3 || drawn[i] == destination->pixels[i];
        EXPECT_TRUE(same) << "frame " << at;
    }
    std::int32_t left, right;
    std::memcpy(&left, &block[272], 4);
    std::memcpy(&right, &block[280], 4);
    // The block was copied before any title was drawn, so the box found in it comes from the
    // realtime calls.
    EXPECT_EQ(left, box.left);
    EXPECT_EQ(right, box.right);
}

TEST_F(TitleFilterTest, StoredTimesBeyondTheTitleAreHeldToItBeforeDrawing)
{
    LoadFilter();
    // Each time is held to 0 to 60 by itself, not to what the other leaves: 20 and 0x40000000
    // become 20 and 60, though they overlap. The sheet's TitleTimes::Start differs here and would
    // cut the out time to 40.
    const struct {
        int in, out;
        int heldIn, heldOut;
    } cases[] = {
        {20, 0x40000000, 20, 60},
        {20, 0x7FFFFFFF, 20, 60},
        {0x7FFFFFFF, 10, 60, 10},
        {-5, -0x7FFFFFFF, 0, 0},
    };
    HostPixelMap* source = host->NewMap(W, H);
    HostPixelMap* destination = host->NewMap(W, H);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " " + std::to_string(c.out));
        ASSERT_NO_FATAL_FAILURE(MakeBlock("Slide Down A", c.in, "Slide Up B", c.out));
        // One frame near the start and the last one, so that both the in and the out effect are
        // tried with the held times.
        for (int frame : {5, 59}) {
            DrawTitle(source, true);
            const std::vector<BYTE> expected =
                Expected(source, "Slide Down A", c.heldIn, "Slide Up B", c.heldOut, frame);
            ASSERT_EQ(host->Render(frame, source, destination), 0);
            EXPECT_EQ(Bytes(destination), expected) << "frame " << frame;
        }
    }
}

TEST_F(TitleFilterTest, FieldsAndOtherSizesGoThroughTheFrame)
{
    LoadFilter();
    ASSERT_NO_FATAL_FAILURE(MakeBlock("Dissolve", 10, "Dissolve", 10));
    const std::size_t frameBytes = std::size_t(W) * H * 4;

    // Called once per field with maps of one field over the whole frame:
    // the first field draws the frame, the second leaves it alone.
    host->fieldFlags = kFilterFieldsUpper;
    HostPixelMap* source = host->NewMap(W, H);
    HostPixelMap* destination = host->NewMap(W, H);
    for (HostPixelMap* map : {source, destination}) {
        // Half the rows at twice the row size: the map steps over every other row of a buffer that
        // still holds the whole frame, so DrawTitle can fill it as usual.
        map->bounds.bottom = H / 2;
        map->rowBytes *= 2;
    }
    DrawTitle(source, false);
    std::memset(destination->pixels, 0x55, frameBytes);
    // The call for field 1 goes first, while the destination still holds only the filler; after
    // the drawing call below nobody could tell whether it had written.
    ASSERT_EQ(host->Render(30, source, destination, 1), 0);
    EXPECT_TRUE(std::all_of(destination->pixels, destination->pixels + frameBytes, [](BYTE b) { return b == 0x55; }));
    ASSERT_EQ(host->Render(30, source, destination, 0), 0);
    EXPECT_EQ(destination->pixels[std::size_t(H - 1 - 150) * W * 4 + 300 * 4 + 3], 255);

    // A 640 x 480 source: scaled into the project's size and back.
    host->fieldFlags = 0;
    constexpr int w = 640;
    HostPixelMap* small = host->NewMap(w, H);
    HostPixelMap* smallOut = host->NewMap(w, H);
    for (int y = 100; y < 200; ++y)
        for (int x = 200; x < 400; ++x)
            std::memset(small->pixels + std::size_t(H - 1 - y) * w * 4 + x * 4, 0xFF, 4);
    // Frame 15 is past the 10 frames of the entrance, so the title is fully shown.
    ASSERT_EQ(host->Render(15, small, smallOut), 0);
    // Column 300 is inside the title and column 600 outside, both counted with the small map's own
    // width. They hold only if the picture came back to its first size.
    EXPECT_EQ(smallOut->pixels[std::size_t(H - 1 - 150) * w * 4 + 300 * 4 + 3], 255);
    EXPECT_EQ(smallOut->pixels[std::size_t(H - 1 - 150) * w * 4 + 600 * 4 + 3], 0);
    // The scaling and field paths must give back every temporary map and block as well.
    EXPECT_EQ(host->LiveMaps(), 0);
    EXPECT_EQ(host->LiveBlocks(), 1);
}

TEST_F(TitleFilterTest, APtlTitleLosesItsBackground)
{
    LoadFilter();
    ASSERT_NO_FATAL_FAILURE(MakeBlock("Dissolve", 10, "Dissolve", 10));
    const std::string path = Folders().Path("black.ptl");
    // The eighth line after the section is 0, so the background is black.
    kova::test::WriteFileBytes(path, "[TL_L]\n1\n2\n3\n4\n5\n6\n7\n0\n");
    // Path and flag are written straight into the block, since this test gives setup no segment
    // list to find them in.
    std::strcpy(reinterpret_cast<char*>(host->Params() + 8), path.c_str());
    const std::int32_t ptl = 1;
    std::memcpy(host->Params() + 268, &ptl, 4);
    HostPixelMap* source = host->NewMap(W, H);
    HostPixelMap* destination = host->NewMap(W, H);
    DrawTitle(source, true);
    ASSERT_EQ(host->Render(30, source, destination), 0);
    // Row 300, column 100 lies outside the title, which covers rows 100 to 219 and columns 200 to
    // 399.
    const BYTE* outside = destination->pixels + std::size_t(H - 1 - 300) * W * 4 + 100 * 4;
    EXPECT_EQ(outside[0], 16); // the colour frame of a title over black
    EXPECT_EQ(outside[1], 16);
    EXPECT_EQ(outside[3], 0);
    const BYTE* band = destination->pixels + std::size_t(H - 1 - 210) * W * 4 + 300 * 4;
    // Taking black out gives 90 * 255 / 128 = 179. Without that step the green would stay near 90,
    // so 150 separates the two with room for rounding.
    EXPECT_GT(band[1], 150); // 90 over black at half weight: 179 before it was blended
}
