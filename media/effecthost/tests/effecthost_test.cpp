// The transition plug-in host against the real plug-ins of the "Effect"
// folder beside the test program: loading, rendering through each, the
// host's own cross-fade, stored blocks, the record's archive form and the
// settings preview's frame decode.
#include "media/effectengine.h"
#include "media/effectparam.h"
#include "mediatest.h"

#include "kova/scopedvariable.h"

#include "platform/archivestream.h"
#include "platform/fs.h"
#include "zrcommon.h"
#include "zrsoftdv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLines = 480;
// The two levels lie 220 apart, which divides by 4, so the dissolve test's quarter mixes come out
// whole: 16 + 55 = 71 and 16 + 165 = 181.
constexpr BYTE kLumaA = 16, kLumaB = 236;

struct BmpDeleter {
    void operator()(MyBmp* bmp) const { MyBmpFree(bmp); }
};
using Bmp = std::unique_ptr<MyBmp, BmpDeleter>;

// YUY2 holds two bytes per pixel, luma at even offsets and chroma at odd ones. Chroma 128 is
// neutral, so the picture is a plain grey that CountLuma can recognise by its even bytes alone.
Bmp Yuy2(BYTE luma)
{
    Bmp bmp(MyBmpAlloc(720, kLines, 16, FOURCC_YUY2, 2));
    for (int y = 0; y < kLines; ++y) {
        BYTE* line = bmp->pixels + static_cast<std::size_t>(y) * bmp->stride;
        for (int x = 0; x < 720; ++x) {
            line[2 * x] = luma;
            line[2 * x + 1] = 128;
        }
    }
    return bmp;
}

int CountLuma(const MyBmp* bmp, BYTE luma)
{
    int n = 0;
    for (int y = 0; y < bmp->height; ++y) {
        const BYTE* line = bmp->pixels + static_cast<std::size_t>(y) * bmp->stride;
        for (int x = 0; x < bmp->width; ++x)
            n += line[2 * x] == luma;
    }
    return n;
}

// Google Test builds a new fixture for each test, so the driver starts without plug-ins and SetUp
// has to load them. The pictures A and B are members because a TransitionFrame holds plain
// pointers to them, which must stay valid until the render run ends.
class EffectHost : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        mediatest::UseStandard(false);
        driver.LoadEffectPlugins();
    }

    // Frame `current` of a transition of `total` frames, rendered by name
    // from A into B.
    int Render(const std::string& name, int total, int current, MyBmp* output)
    {
        CEffectParam record;
        record.Set(name, FALSE, total, 720, kLines, 24, 14, 672, 452);
        TransitionFrame frame{};
        record.MakeTransitionFrame(frame);
        frame.a = a.get();
        frame.b = b.get();
        frame.output = output;
        frame.current = current;
        // An unknown name is turned away here, so EndRender is called only for a run that
        // BeginRender accepted.
        if (!driver.BeginRender(name, &frame))
            return 0;
        const int result = driver.RenderFrame(&frame);
        driver.EndRender();
        return result;
    }

    CEffectEngineDriver driver;
    Bmp a = Yuy2(kLumaA), b = Yuy2(kLumaB);
};

TEST_F(EffectHost, LoadsThePluginsOfTheEffectFolderAndRendersWithEach)
{
    EXPECT_EQ(driver.GetProgramFolder(), ProgramFolder());
    std::vector<std::string> names = {"kept"};
    driver.GetTransitionNames(names);
    EXPECT_EQ(names.front(), "kept") << "the list is appended to";
    for (const char* name : {"Basic - Slide", "Basic - Box"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    // FindEngine returns the engine and, through its second argument, the position of the name in
    // that engine's own list; the checks below index GetNames with it.
    int slideVariant = -1, boxVariant = -1;
    CEffectEngine* slide = driver.FindEngine("Basic - Slide", &slideVariant);
    CEffectEngine* wipe = driver.FindEngine("Basic - Box", &boxVariant);
    ASSERT_TRUE(slide && wipe);
    EXPECT_NE(slide, wipe);
    EXPECT_EQ(slide->GetNames()[slideVariant], "Basic - Slide");
    EXPECT_EQ(wipe->GetNames()[boxVariant], "Basic - Box");
    EXPECT_GT(driver.GetParamSize("Basic - Slide"), 0);

    for (const char* name : {"Basic - Slide", "Basic - Box"}) {
        // The output starts at luma 128, which is neither 16 nor 236, so the counts below cover
        // only pixels the plug-in wrote. Each source must fill more than 34560 of the 345600
        // pixels.
        Bmp out = Yuy2(128);
        ASSERT_EQ(Render(name, 30, 15, out.get()), 1) << name;
        const int pixels = 720 * kLines;
        // Halfway, both pictures show in large parts of the frame.
        EXPECT_GT(CountLuma(out.get(), kLumaA), pixels / 10) << name;
        EXPECT_GT(CountLuma(out.get(), kLumaB), pixels / 10) << name;
    }
}

TEST_F(EffectHost, UnknownNamesGiveZero)
{
    int variant = -1;
    EXPECT_EQ(driver.FindEngine("Basic - Nothing", &variant), nullptr);
    BYTE block[4] = {};
    EXPECT_EQ(driver.GetParamSize("Basic - Nothing"), 0);
    EXPECT_EQ(driver.SetParams("Basic - Nothing", block, sizeof block), 0);
    // A known plug-in refuses a missing block with the same 0 that an unknown name gives.
    EXPECT_EQ(driver.SetParams("Basic - Slide", nullptr, 0), 0);
    Bmp out = Yuy2(128);
    EXPECT_EQ(Render("Basic - Nothing", 30, 15, out.get()), 0);
}

// The default name of a new transition is served by the host itself.
TEST_F(EffectHost, DissolveMixesEvenlyAtTheMidpoint)
{
    std::vector<std::string> names;
    driver.GetTransitionNames(names);
    struct Case {
        const char* name;
        int total, current;
        // With total 29 and current 14, p = 4096 * 15 / 30 = 2048 and the mix is 126. With total
        // 3, current 0 gives p = 1024 and 71, current 2 gives p = 3072 and 181. The added ones
        // mean that neither the first nor the last frame is a pure source picture.
        int luma; // (A (4096 - p) + B p) / 4096 with p = 4096 (current + 1) / (total + 1)
    } cases[] = {
        {kDissolveName, 29, 14, (kLumaA + kLumaB) / 2},
        {kDissolveNameJapanese, 1, 0, (kLumaA + kLumaB) / 2},
        {kDissolveName, 3, 0, kLumaA + (kLumaB - kLumaA) / 4},
        {kDissolveName, 3, 2, kLumaA + 3 * (kLumaB - kLumaA) / 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::find(names.begin(), names.end(), c.name), names.end()) << "never listed";
        EXPECT_EQ(driver.HasSetup(c.name), 0);
        EXPECT_EQ(driver.GetParamSize(c.name), 0);
        // Luma 0 is none of the expected mixes, so a pixel left unwritten makes the full-frame
        // count below fall short.
        Bmp out = Yuy2(0);
        ASSERT_EQ(Render(c.name, c.total, c.current, out.get()), 1) << c.name;
        EXPECT_EQ(CountLuma(out.get(), static_cast<BYTE>(c.luma)), 720 * kLines) << c.total << " " << c.current;
        const BYTE* pixel = out->pixels + 100 * out->stride + 2 * 100;
        EXPECT_EQ(pixel[1], 128) << "chroma";
    }
}

// A library of the folder that does not load is skipped, named on stderr
// with the loader's reason.
TEST(EffectPlugins, LibraryThatDoesNotLoadIsLoggedWithTheReason)
{
    const std::string folder = "EffectHostBroken";
    const std::string path = ProgramFolder() + folder + "/libbroken.so";
    std::filesystem::create_directories(ProgramFolder() + folder);
    // The file must be at least as long as an ELF header (64 bytes for 64-bit ELF), or the loader
    // would complain of its length instead of its content. The temporary stream closes at the end
    // of this statement, so the bytes are on file before the folder is loaded.
    std::ofstream(path) << std::string(128, 'x');

    CEffectEngineDriver driver;
    ::testing::internal::CaptureStderr();
    driver.LoadEffectPlugins(folder);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("kova: " + path + ": transition plug-in not loaded: "), std::string::npos) << log;
    EXPECT_NE(log.find("invalid ELF header"), std::string::npos) << log;
    std::vector<std::string> names;
    driver.GetTransitionNames(names);
    EXPECT_TRUE(names.empty());
}

// The default name follows the language of the system's locale.
TEST(DefaultTransition, NameFollowsTheSystemLanguage)
{
    kova::test::ScopedVariable all("LC_ALL", nullptr);
    // Both locales are tried in one process, so a name remembered from the first call would fail
    // the second pass.
    for (auto [locale, name] : {std::pair{"ja_JP.UTF-8", kDissolveNameJapanese}, std::pair{"C.UTF-8", kDissolveName}}) {
        all.Set(locale);
        EXPECT_STREQ(DefaultTransitionName(), name) << locale;
    }
}

// A block stored by another version of a plug-in may be shorter than the
// block the plug-in reads; under the sanitizer a read past it would fail.
TEST_F(EffectHost, ShortStoredBlockIsPaddedToThePluginsSize)
{
    const int size = driver.GetParamSize("Basic - Box");
    // The 8-byte block below is a short one only if the plug-in's own block is longer.
    ASSERT_GT(size, 8);
    std::vector<BYTE> current(size);
    ASSERT_EQ(driver.GetParams("Basic - Box", current.data()), 1);
    // An older block of two words: preview with video frames, not reversed.
    auto older = std::make_unique<BYTE[]>(8);
    std::fill_n(older.get(), 8, 0);
    // The first word holds the version, here 1, and the second the preview flags, here 0. What is
    // read back carries the plug-in's current version and flags that were not in the stored word,
    // so the old block is converted and not just copied.
    older[0] = 1;
    ASSERT_EQ(driver.SetParams("Basic - Box", older.get(), 8), 1);
    std::vector<BYTE> loaded(size);
    ASSERT_EQ(driver.GetParams("Basic - Box", loaded.data()), 1);
    EXPECT_EQ(loaded[0], TRANSITION_PARAMS_VERSION);
    EXPECT_EQ(loaded[4], PREVIEW_VIDEO_FRAMES | PREVIEW_FLAGS_DEFAULT);
    // The plug-in gets back the block read at the start, so this test leaves its settings as they
    // were.
    ASSERT_EQ(driver.SetParams("Basic - Box", current.data(), static_cast<DWORD>(current.size())), 1);
}

// ---- The record ----

std::vector<BYTE> Store(CEffectParam& record)
{
    return StoreInMemory([&record](CArchive& ar) { record.Serialize(ar); });
}

// A CArchiveException from Serialize passes through to the caller, which the test of the overlong
// block relies on.
void Load(CEffectParam& record, const std::vector<BYTE>& bytes)
{
    MemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    record.Serialize(ar);
}

// Lowest byte first: 672 (0x2A0) becomes A0 02 00 00.
void PutDword(std::vector<BYTE>& out, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

TEST(EffectParam, ReadsTheStoredFormAndWritesItBackUnchanged)
{
    struct Case {
        // The aspect pair is not among the stored bytes; loading has to derive it from this flag.
        DWORD palFlag;
        std::int32_t aspectHeight, aspectWidth;
    } cases[] = {{1, 15, 16}, {0, 9, 8}};
    for (const Case& c : cases) {
        // The stored form is a length byte (13 for "Basic - Slide"), the name, six DWORDs and the
        // block. The last DWORD is the block's size, so this record takes 1 + 13 + 24 + 5 = 43
        // bytes.
        std::vector<BYTE> bytes = {13};
        for (char ch : std::string("Basic - Slide"))
            bytes.push_back(static_cast<BYTE>(ch));
        for (DWORD v : {c.palFlag, 24u, 19u, 672u, 538u, 5u})
            PutDword(bytes, v);
        for (BYTE v : {2, 0, 5, 0, 9})
            bytes.push_back(v);

        CEffectParam record;
        // The record starts with the opposite standard and other numbers, so a field that Load
        // failed to replace would show. The 77 and the current frame 5 must survive it.
        record.Set("before", !c.palFlag, 77, 720, 576, 1, 2, 3, 4);
        record.Frame().current = 5;
        Load(record, bytes);
        EXPECT_EQ(record.GetName(), "Basic - Slide");
        const TransitionFrame& f = record.Frame();
        EXPECT_EQ(f.aspectHeight, c.aspectHeight);
        EXPECT_EQ(f.aspectWidth, c.aspectWidth);
        EXPECT_EQ(f.safeLeft, 24);
        EXPECT_EQ(f.safeTop, 19);
        EXPECT_EQ(f.safeWidth, 672);
        EXPECT_EQ(f.safeHeight, 538);
        EXPECT_EQ(f.total, 77) << "not stored";
        EXPECT_EQ(f.current, 5) << "not stored";
        ASSERT_EQ(record.GetBlockSize(), 5u);
        EXPECT_EQ(std::vector<BYTE>(record.GetBlock(), record.GetBlock() + 5), (std::vector<BYTE>{2, 0, 5, 0, 9}));
        EXPECT_EQ(Store(record), bytes);

        CEffectParam copy;
        copy.CopyFrom(record);
        EXPECT_EQ(Store(copy), bytes);
    }
}

TEST(EffectParam, RecordWithoutBlockStoresSizeZero)
{
    CEffectParam record;
    record.Set(kDissolveName, TRUE, 30, 720, 576, 24, 19, 672, 538);
    const std::vector<BYTE> bytes = Store(record);
    // One length byte, the 8 letters of the name and six DWORDs make 33 bytes; the last DWORD is
    // the block size, checked next.
    ASSERT_EQ(bytes.size(), 1u + 8 + 6 * 4);
    EXPECT_EQ(std::vector<BYTE>(bytes.end() - 4, bytes.end()), (std::vector<BYTE>{0, 0, 0, 0}));
    CEffectParam loaded;
    Load(loaded, bytes);
    EXPECT_EQ(loaded.GetBlock(), nullptr);
    EXPECT_EQ(loaded.GetName(), kDissolveName);
}

TEST(EffectParam, BlockLongerThanTheDataFailsTheLoad)
{
    // The record claims a block of 0xFFFFFFF0 bytes while only 16 follow. The load must end in the
    // archive's own exception, not in a huge allocation or a read past the data.
    std::vector<BYTE> bytes = {1, 'X'};
    for (DWORD v : {0u, 0u, 0u, 0u, 0u, 0xFFFFFFF0u})
        PutDword(bytes, v);
    bytes.insert(bytes.end(), 16, 0xAB);
    CEffectParam record;
    EXPECT_THROW(Load(record, bytes), CArchiveException);
}

// ---- The settings preview's frames ----

TEST(PreviewFrame, DecodesIntoTheBitmapAtFullSizeOrShrunkFromOneField)
{
    // Left half white, right half black.
    Bmp picture = Yuy2(16);
    for (int y = 0; y < kLines; ++y)
        for (int x = 0; x < 360; ++x)
            picture->pixels[static_cast<std::size_t>(y) * picture->stride + 2 * x] = 235;
    BITMAPINFOHEADER format{sizeof(BITMAPINFOHEADER), 720, kLines, 1, 16, ZRSOFTDV_YUY2, kLines * 1440, 0, 0, 0, 0};
    // One NTSC DV frame: 10 sequences of 150 blocks of 80 bytes.
    std::vector<BYTE> dv(120000);
    ASSERT_NE(SoftCodecEncodeDV(&format, picture->pixels, dv.data()), 0);

    // Width 720 takes the direct decode. Width 180 takes the shrink, where the 240 lines of one
    // field become 120 and each 4 pixels across become one.
    for (int width : {720, 180}) {
        const int height = width == 720 ? kLines : 120;
        Bmp bitmap(MyBmpAlloc(width, height, 32, FOURCC_RGBQ, 0));
        DecodePreviewFrame(dv.data(), kLines, bitmap.get());
        // Samples the middle row well away from the edge between the halves, at pixels 90 and 630
        // or 22 and 157. The wide limits leave room for the loss of DV compression.
        const BYTE* row = bitmap->pixels + static_cast<std::size_t>(height / 2) * bitmap->stride;
        EXPECT_GT(row[4 * (width / 8)], 200) << width;
        EXPECT_LT(row[4 * (width * 7 / 8)], 40) << width;
    }

    // At this size the decode would need the shrink, which writes 720 bytes per line where 180
    // YUY2 pixels take 360. The bitmap must therefore stay untouched.
    Bmp yuy2(MyBmpAlloc(180, 120, 16, FOURCC_YUY2, 0));
    const std::vector<BYTE> before(yuy2->pixels, yuy2->pixels + 120 * yuy2->stride);
    DecodePreviewFrame(dv.data(), kLines, yuy2.get());
    EXPECT_EQ(std::vector<BYTE>(yuy2->pixels, yuy2->pixels + 120 * yuy2->stride), before)
        << "only 4-byte pixels are shrunk";
}

} // namespace
