// ExpMoov loaded by name and driven as the editor drives it, with
// callbacks that count what the plug-in pulls: each frame once and in
// order, audio in chunks the host lowers, for NTSC and PAL.
#include "exportprocs.h"

#include "kova/testsupport.h"
#include "platform/dialogscript.h"
#include "platform/module.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The callbacks get no context pointer, so what they record and hand out lives at file scope.
std::vector<unsigned> g_frames;
std::vector<std::pair<int, unsigned>> g_audio;
// Large enough for either standard: 1440 bytes a row for 720 pixels, and PAL's 576 rows.
std::vector<BYTE> g_picture(1440 * 576, 128);
std::vector<std::int16_t> g_samples(2 * kExportAudioChunk, 0);

const void* Video(unsigned frame)
{
    g_frames.push_back(frame);
    return g_picture.data();
}

const void* Audio(int first, unsigned* count)
{
    *count = std::min(*count, kExportAudioChunk);
    // Records the lowered count, not the one asked for, so that the test can add up what was
    // really delivered.
    g_audio.emplace_back(first, *count);
    return g_samples.data();
}

struct StandardCase {
    bool pal;
    DWORD height;
    const char* rate;
};

// Loads the plug-in afresh for each test and finds its table by the exported name, as a host
// would. procs points into the module and is dead once TearDown frees it.
class ExpMoovTest : public kova::test::KovaTest, public ::testing::WithParamInterface<StandardCase> {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        // The recordings outlive a test, so each one must start from empty lists.
        g_frames.clear();
        g_audio.clear();
        module = LoadLibrary("expmoov.dll");
        ASSERT_NE(module, nullptr);
        procs = reinterpret_cast<const ExportProcTable*>(GetProcAddress(module, kExportProcsName));
        ASSERT_NE(procs, nullptr);
    }
    void TearDown() override
    {
        FreeLibrary(module);
        KovaTest::TearDown();
    }
    HMODULE module = nullptr;
    const ExportProcTable* procs = nullptr;
};

// Runs one whole export in the host's order of calls, from open to close, then checks what was
// pulled and what the movie holds.
TEST_P(ExpMoovTest, EachFrameIsFetchedOnceAndTheMovieHasThemAll)
{
    const StandardCase& c = GetParam();
    const std::string project = Folders().Path("a.dvc");
    ExportCallbacks callbacks{sizeof callbacks, Video, Audio};
    constexpr DWORD kFrames = 40;
    // The sound lasts as long as the pictures: 40 frames are 76800 samples at 25 frames a second
    // and 64064 at 30000/1001. The NTSC product, 1921920000, still fits 32 bits.
    const DWORD samples = c.pal ? kFrames * 48000 / 25 : kFrames * 48000 * 1001 / 30000;
    ExportRecord record{sizeof record, &callbacks, 0, project.c_str(), 720, c.height, 1440, c.pal, 0,
                        kFrames,       48000,      2, samples,         672, 452};
    const ExportHandle handle = procs->open(&record);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(std::string(procs->outputName(&record, handle)), Folders().Path("a.mov"));
    ASSERT_TRUE(procs->setup(&record, handle));
    ASSERT_TRUE(procs->prepare(&record, handle));
    // On failure, the message ExpMoov showed.
    ASSERT_TRUE(procs->exportMovie(&record, handle)) << [] {
        std::string t;
        for (const auto& d : TakeDialogLog())
            t += d.text;
        return t;
    }();
    EXPECT_TRUE(procs->finish(&record, handle));
    EXPECT_EQ(procs->secondName(&record, handle), nullptr);
    EXPECT_TRUE(procs->close(&record, handle));

    std::vector<unsigned> expected(kFrames);
    for (unsigned n = 0; n < kFrames; ++n)
        expected[n] = n;
    // One comparison covers a missing, a repeated and a misplaced frame.
    EXPECT_EQ(g_frames, expected);
    // Audio comes in order, each request at most what the host allows.
    DWORD position = 0;
    for (const auto& [first, count] : g_audio) {
        // Each request must begin where the one before ended, so a gap or an overlap fails here.
        EXPECT_EQ(static_cast<DWORD>(first), position);
        EXPECT_LE(count, kExportAudioChunk);
        position += count;
    }
    EXPECT_EQ(position, samples);
    const probe::File file = probe::Probe(Folders().Path("a.mov"));
    ASSERT_TRUE(file.First("video"));
    EXPECT_EQ(file.First("video")->frames, static_cast<long>(kFrames));
    EXPECT_EQ(file.First("video")->height, static_cast<int>(c.height));
    EXPECT_EQ(file.First("video")->rate, c.rate);
    // Neither a replace question nor an error message may have come up.
    EXPECT_TRUE(TakeDialogLog().empty());
}

// NTSC is expected as exactly 29.97, the rate Open sets, although the sample count above uses
// 30000/1001.
INSTANTIATE_TEST_SUITE_P(Standards, ExpMoovTest,
                         ::testing::Values(StandardCase{false, 480, "2997/100"}, StandardCase{true, 576, "25/1"}));

// A plain TEST_F on the parameterised fixture: GetParam may not be called here, so the NTSC values
// are written out.
TEST_F(ExpMoovTest, AnExistingMovieIsReplacedOnlyWhenTheUserSaysSo)
{
    const std::string project = Folders().Path("b.dvc");
    const std::string movie = Folders().Path("b.mov");
    kova::test::WriteFileBytes(movie, "old movie");
    ExportCallbacks callbacks{sizeof callbacks, Video, Audio};
    // 8008 samples are five NTSC frames: 5 x 48000 x 1001 / 30000.
    ExportRecord record{sizeof record, &callbacks, 0,  project.c_str(), 720, 480, 1440, 0, 0, 5, 48000, 2,
                        8008,          672,        452};
    const ExportHandle handle = procs->open(&record);
    ASSERT_NE(handle, nullptr);
    // A No makes setup fail but leaves the handle usable, and the second attempt below relies on
    // that.
    ScriptDialogs({DialogAnswer{IDNO, {}}});
    EXPECT_FALSE(procs->setup(&record, handle));
    const auto log = TakeDialogLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, movie + "\nThis file already exists.  Do you want to replace it?");
    // Agreed: the old movie stays until the new one is whole.
    ScriptDialogs({DialogAnswer{IDYES, {}}});
    ASSERT_TRUE(procs->setup(&record, handle));
    // Setup only records the consent; the file itself is not touched before the export.
    EXPECT_EQ(kova::test::ReadFileBytes(movie), "old movie");
    ASSERT_TRUE(procs->exportMovie(&record, handle));
    procs->close(&record, handle);
    // Five frames show that the new movie has taken the place of the old bytes.
    EXPECT_EQ(probe::Probe(movie).First("video")->frames, 5);
}

} // namespace
