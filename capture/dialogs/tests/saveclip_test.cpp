// Saving a range of a clip: the proposed names, the free-space check with
// its per-file limits, and the save dialog running a full and a reference
// copy of a range of a clip cut from a test tape, read back by ffprobe and
// by our reader frame for frame.
#include "kovideo/saveclipdialog.h"

#include "avitest.h"
#include "media/avithread.h"
#include "mediatest.h"

#include "kova/qttestsupport.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>
#include <fstream>

using namespace kovideo;

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

class SaveClip : public mediatest::MediaTest {
protected:
    void Touch(const std::string& name) { std::ofstream(Folders().Path(name)) << "x"; }
};

TEST_F(SaveClip, ProposedNamesTakeTheFirstFreeNumber)
{
    const std::string folder = Folders().Path("");
    EXPECT_EQ(MakeCopyName(folder, "/v/Clip0001.avi", SaveKind::Copy), "Clip0001_CPY0.avi");
    EXPECT_EQ(MakeCopyName(folder, "/v/Clip0001.avi", SaveKind::Reference), "Clip0001_REF0.avi");
    Touch("Clip0001_CPY0.avi");
    Touch("clip0001_cpy1.AVI"); // another case is the same name to the user
    EXPECT_EQ(MakeCopyName(folder, "/v/Clip0001.avi", SaveKind::Copy), "Clip0001_CPY2.avi");
    EXPECT_EQ(MakeCopyName(folder, "/v/Clip0001.avi", SaveKind::Reference), "Clip0001_REF0.avi");
    EXPECT_EQ(MakeCopyName(folder, "/v/a.b.avi", SaveKind::Copy), "a.b_CPY0.avi");
    // A folder that cannot be read may hold any name: none is proposed.
    EXPECT_EQ(MakeCopyName(Folders().Path("missing"), "/v/Clip0001.avi", SaveKind::Copy), std::nullopt);
    if (kova::test::UnlistedFolder::Listable())
        GTEST_SKIP() << "root lists every folder";
    const kova::test::UnlistedFolder unlisted(Folders().Path("unlisted"));
    Touch("unlisted/Clip0001_CPY0.avi");
    EXPECT_EQ(MakeCopyName(unlisted.Path(), "/v/Clip0001.avi", SaveKind::Copy), std::nullopt);
}

TEST_F(SaveClip, FreeSpaceAndPerFileLimits)
{
    struct Case {
        const char* name;
        LONG in, out;
        SaveKind kind;
        std::uint64_t free, replaced;
        std::optional<LONG> fitted;
    };
    // 100 copied frames take 126448 each after the 2056-byte header, in
    // whole 64 KiB units of free space.
    const std::uint64_t hundred = (2056 + 100 * 126448 + 65535) / 65536 * 65536;
    const Case cases[] = {
        {"a full copy is cut to 16983 frames", 0, 19999, SaveKind::Copy, 8 * kGiB, 0, 16982},
        {"a reference copy to 319370", 10, 400009, SaveKind::Reference, 8 * kGiB, 0, 319379},
        {"a short range stays", 5, 104, SaveKind::Copy, hundred, 0, 104},
        {"a frame more does not fit", 5, 105, SaveKind::Copy, hundred, 0, std::nullopt},
        {"the replaced file counts as free", 5, 105, SaveKind::Copy, hundred, 126448 + 65536, 105},
        {"under the header nothing fits", 0, 0, SaveKind::Reference, 65535, 0, std::nullopt},
        {"a reference frame takes 6724 bytes", 0, 8, SaveKind::Reference, 65536, 0, 8},
        {"ten do not fit a unit", 0, 9, SaveKind::Reference, 65536, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitSaveRange(c.in, c.out, c.kind, c.free, c.replaced), c.fitted) << c.name;
}

TEST_F(SaveClip, TooLittleSpaceIsRefusedWithItsMessage)
{
    SaveClipDialog dialog(nullptr, {});
    dialog.SetFreeBytes([](const std::string&) { return std::uint64_t{65536}; });
    EXPECT_FALSE(dialog.Prepare("/v/a.avi", 0, 99, Folders().Path("b.avi"), SaveKind::Copy));
    const auto shown = TakeDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, SaveClipDialog::kNoSpace);
}

TEST_F(SaveClip, CopyAndReferenceHoldExactlyTheRange)
{
    const auto frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("t.dv"), false, 2), 120000);
    const std::string source = Folders().Path("Clip0001.avi");
    ASSERT_NE(mediatest::WriteClipFile(source, frames), 0u);
    const LONG in = 12, out = 41;
    for (SaveKind kind : {SaveKind::Copy, SaveKind::Reference}) {
        const std::optional<std::string> name = MakeCopyName(Folders().Path(""), source, kind);
        ASSERT_TRUE(name);
        const std::string target = Folders().Path(*name);
        SaveClipDialog dialog(nullptr, {});
        ASSERT_TRUE(dialog.Prepare(source, in, out, target, kind));
        QTimer::singleShot(20000, &dialog, [&dialog] { dialog.close(); });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        const auto streams = mediatest::FfprobeStreams(target);
        ASSERT_FALSE(streams.empty());
        EXPECT_NE(streams[0].find("nb_frames=30"), std::string::npos) << streams[0];
        // Our reader: the range's pictures in order (the audio is packed anew).
        CAVIThread saved;
        ASSERT_TRUE(saved.Open(target, FALSE));
        ASSERT_EQ(saved.GetFrameCount(), out - in + 1);
        mediatest::Frame got(frames[0].size());
        for (LONG n = 0; n <= out - in; ++n) {
            ASSERT_TRUE(saved.GetFrame(n, got.data()));
            EXPECT_TRUE(mediatest::SameVideoBlocks(got, frames[in + n])) << "frame " << n;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(Folders().Path("Clip0001_CPY0.avi")));
    EXPECT_TRUE(std::filesystem::exists(Folders().Path("Clip0001_REF0.avi")));
    // A reference AVI holds records, not the frames themselves.
    EXPECT_LT(std::filesystem::file_size(Folders().Path("Clip0001_REF0.avi")),
              std::filesystem::file_size(Folders().Path("Clip0001_CPY0.avi")) / 4);
}

} // namespace
