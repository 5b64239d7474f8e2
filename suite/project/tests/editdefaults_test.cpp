// The edit defaults in the profile and the default transition file in the
// user's configuration folder.
#include "koedit/editorprofile.h"
#include "suite/editdefaults.h"

#include "media/effectengine.h"
#include "platform/profile.h"

#include "kova/scopedvariable.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace koedit {
namespace {

TEST(EditDefaultsTest, AFreshProfileGivesTheStandardsDefaultsAndTheDissolve)
{
    for (bool pal : {true, false}) {
        // Made anew on each pass, so the second standard does not meet files or settings left by
        // the first.
        kova::test::PrivateFolders folders;
        const EditSettings s = LoadEditDefaults(pal);
        const LONG fps = pal ? 25 : 30;
        // The entries given as fps follow the standard, 25 or 30 frames; the others are the same
        // for both.
        EditDefaults expected{fps, 1, 1, fps, 0, 1, fps, 0, 1, fps, fps, fps, fps};
        EXPECT_EQ(s.values, expected) << pal;
        EXPECT_TRUE(s.tempFolders.empty());
        EXPECT_EQ(s.transition->GetName(), DefaultTransitionName());
        EXPECT_EQ(s.transition->GetBlockSize(), 0u);
        EXPECT_EQ(s.transition->Frame().safeTop, pal ? 19 : 14);
        EXPECT_EQ(s.transition->Frame().safeHeight, pal ? 538 : 452);
    }
}

TEST(EditDefaultsTest, ValuesFoldersAndTransitionComeBackFromTheUsersFolder)
{
    kova::test::PrivateFolders folders;
    EditSettings s = LoadEditDefaults(true);
    s.values.transitionDuration = 40;
    s.values.fadeOutColor = 0x00FF00;
    // Zero is a value to be kept: it must come back as 0 and not be taken for a missing entry.
    s.values.titleDuration = 0;
    s.tempFolders = {"D:\\Kova_Tmp\\", "C:\\Kova_Tmp\\"};
    s.transition->SetName("Slide");
    s.transition->SetParamBlock(new BYTE[3]{7, 8, 9}, 3);
    ASSERT_TRUE(SaveEditDefaults(s));
    EXPECT_TRUE(std::filesystem::exists(folders.WinDir() + "/TrfxDef.dat"));

    // A shorter list leaves no key that would bring the old entries back.
    EditSettings shorter = s;
    // The stored list goes from two folders to one, back to two and then to none. The last read
    // must be empty although both entries were there just before, so saving has to clear what an
    // earlier save left.
    shorter.tempFolders = {"E:\\Kova_Tmp\\"};
    ASSERT_TRUE(SaveEditDefaults(shorter));
    ASSERT_TRUE(SaveEditDefaults(s));
    shorter.tempFolders.clear();
    ASSERT_TRUE(SaveEditDefaults(shorter));
    EXPECT_TRUE(LoadEditDefaults(true).tempFolders.empty());
    // Stores the full settings again, since the list was just emptied and the checks below compare
    // with s.
    ASSERT_TRUE(SaveEditDefaults(s));

    const EditSettings read = LoadEditDefaults(true);
    EXPECT_EQ(read.values, s.values);
    EXPECT_EQ(read.tempFolders, s.tempFolders);
    EXPECT_EQ(read.transition->GetName(), "Slide");
    // The size and the last byte together show that the whole parameter block was stored, not just
    // the name.
    ASSERT_EQ(read.transition->GetBlockSize(), 3u);
    EXPECT_EQ(read.transition->GetBlock()[2], 9);

    // A copy is deep.
    EditSettings copy = read;
    // If the two shared one transition object, renaming the copy would change the name in read as
    // well.
    copy.transition->SetName("Wipe");
    EXPECT_EQ(read.transition->GetName(), "Slide");
}

TEST(EditDefaultsTest, ADamagedFileOrAGapInTheFoldersFallsBack)
{
    kova::test::PrivateFolders folders;
    // The first byte announces five characters but three follow, so the name ends early and the
    // default transition has to be used.
    kova::test::WriteFileBytes(folders.WinDir() + "/TrfxDef.dat", "\x05Sli");
    // The first entry is empty and the second is filled. Reading must stop at the gap, so the
    // folder behind it is not picked up.
    WritePrivateProfileString(kEditSection, "TempPath0", "", kEditorProfile);
    WritePrivateProfileString(kEditSection, "TempPath1", "D:\\Kova_Tmp\\", kEditorProfile);
    const EditSettings s = LoadEditDefaults(false);
    EXPECT_EQ(s.transition->GetName(), DefaultTransitionName());
    EXPECT_TRUE(s.tempFolders.empty());
}

TEST(EditDefaultsTest, AJapaneseSystemNamesTheDissolveInJapanese)
{
    kova::test::PrivateFolders folders;
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both are given null here to let LANG
    // decide the language.
    kova::test::ScopedVariable all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "ja_JP.UTF-8");
    const EditSettings s = LoadEditDefaults(true);
    EXPECT_EQ(s.transition->GetName(), "ディゾルブ");
}

} // namespace
} // namespace koedit
