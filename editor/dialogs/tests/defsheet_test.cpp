// The Edit Setting sheet: the temporary drives list and its free time, the
// value page's typed and spun durations, switches and colours, and the
// sheet's pictures.
#include "koedit/defsheet.h"
#include "koedit/editorprofile.h"

#include "media/effectengine.h"
#include "platform/profile.h"
#include "platform/window.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

using namespace koedit;

namespace {

// Free space is turned into whole frames of 144008 bytes for PAL or 120008 otherwise, after 2056
// bytes are set aside. The 64 KB is only a threshold and is not deducted: 2^30 bytes give 7456 PAL
// frames, where taking it off as well would give 7455.
TEST(TempDrives, FreeBytesGiveFramesOfTheStandard)
{
    const std::tuple<ULONGLONG, bool, DWORD> cases[] = {
        {0, true, 0},
        {0xFFFF, true, 0},  // under 64 KB: nothing
        {0x10000, true, 0}, // 65536 - 2056 < one frame
        {144008 + 2056 + 0x10000, true, 1},
        {1ull << 30, true, 7456},  // (2^30 - 2056) / 144008
        {1ull << 30, false, 8947}, // (2^30 - 2056) / 120008
    };
    for (const auto& [bytes, pal, frames] : cases)
        EXPECT_EQ(FramesOfFreeBytes(bytes, pal), frames) << bytes << " " << pal;
    // The drop-frame flag shows as a semicolon before the frames. In the second line, 25 * 61 PAL
    // frames are 61 seconds.
    EXPECT_EQ(TempDriveEntryText('D', 0, {false, true}), "D:\\Kova_Tmp\\     .....     00:00:00;00 Free");
    EXPECT_EQ(TempDriveEntryText('C', 25 * 61, {true, false}), "C:\\Kova_Tmp\\     .....     00:01:01:00 Free");
}

// The steps build on each other, as each call works on the order and selection left by the one
// before. The list starts with its first entry selected and reports the lower-case "c:" folder as
// C.
TEST(TempDrives, AddDeleteAndMovesRefuseWhatTheyCannotDo)
{
    const auto free = [](char letter) -> ULONGLONG { return letter == 'C' ? 0 : 1ull << 30; };
    TempDriveList list({"c:\\Kova_Tmp\\", "D:\\Kova_Tmp\\"}, free);
    EXPECT_EQ(list.Letters(), "CD");
    EXPECT_EQ(list.TotalFrames(true), 7456u); // C has no free space
    EXPECT_FALSE(list.Add('d'));              // held already
    EXPECT_FALSE(list.Up());                  // the first is selected
    EXPECT_TRUE(list.Add('E'));               // before the selection
    EXPECT_EQ(list.Letters(), "ECD");
    list.Select(2);
    EXPECT_FALSE(list.Down());
    EXPECT_TRUE(list.Up());
    EXPECT_EQ(list.Letters(), "EDC");
    // The selection follows the moved drive, so D is still selected at its new place.
    EXPECT_EQ(list.Selected(), 1);
    list.Select(2);
    EXPECT_TRUE(list.Delete()); // the last of three: the new last is selected
    EXPECT_EQ(list.Selected(), 1);
    EXPECT_EQ(list.Folders(), (std::vector<std::string>{"E:\\Kova_Tmp\\", "D:\\Kova_Tmp\\"}));
    EXPECT_TRUE(list.Delete());
    EXPECT_TRUE(list.Delete());
    EXPECT_FALSE(list.Delete()); // empty
    EXPECT_TRUE(list.Add('F'));  // at the end with no selection
    EXPECT_EQ(list.Letters(), "F");
}

// The last argument says whether 0 is allowed: it sets the floor at 0 instead of 1.
TEST(DefaultValues, TypedAndSpunDurationsKeepTheirFloors)
{
    EXPECT_EQ(TypedDuration("00:00:00:00", {true, false}, false), 1);
    EXPECT_EQ(TypedDuration("0", {true, false}, true), 0);
    // 2 seconds of 25 frames plus 5 make 55.
    EXPECT_EQ(TypedDuration("00:00:02:05", {true, false}, false), 55);
    EXPECT_EQ(SpunDuration(25, 1, true, false, true, false), 1525); // Ctrl: a minute
    // The same minute at 30 frames a second: 25 + 1800.
    EXPECT_EQ(SpunDuration(25, 1, false, false, true, false), 1825);
    EXPECT_EQ(SpunDuration(25, -1, true, true, false, false), 1); // Shift: a second, then the floor
    EXPECT_EQ(SpunDuration(25, -1, true, true, false, true), 0);
    // A minute more would overflow, so the result stops at the largest value.
    EXPECT_EQ(SpunDuration(0x7FFFFFF0, 1, true, false, true, true), 0x7FFFFFFF);
}

QLineEdit* Edit(ui::Dialog* page, int id) { return page->ItemAs<QLineEdit>(id); }

void Type(ui::Dialog* page, int id, const char* text) { kova::test::TypeIntoEdit(Edit(page, id), text); }

EditSettings Sample()
{
    EditSettings s = LoadEditDefaults(true);
    s.tempFolders = {"C:\\Kova_Tmp\\"};
    return s;
}

// Drives one sheet through both pages, so later checks depend on earlier edits. The transition
// dialog, the colour picker and the free-space query are replaced by functions with fixed answers,
// which keeps the run free of further windows and of the machine's real drives.
TEST(DefSheet, ThePagesEditTheSheetsCopyAndShowIt)
{
    kova::test::PrivateFolders folders;
    // Written before the sheet is built, which loads its custom colours from the profile. Red is
    // the low byte, so 255 is pure red; an entry that is not in the profile comes out white.
    WritePrivateProfileString("Config", "UsedColor3", "255", kEditorProfile);
    const EditSettings start = Sample();
    CDefSheet sheet(
        nullptr, start, {true, false},
        [](CEffectParam& record, LONG& duration) {
            record.SetName("Slide");
            duration = 50;
            return true;
        },
        [](char) -> ULONGLONG { return 1ull << 30; });
    ASSERT_EQ(sheet.customColors.size(), 16u);
    EXPECT_EQ(sheet.customColors[3], QColor(255, 0, 0));
    EXPECT_EQ(sheet.customColors[4], QColor(255, 255, 255));
    sheet.chooseColor = [](QColor) { return QColor(0x10, 0x20, 0x30); };
    CDefValuePage* values = sheet.ValuePage();
    EXPECT_EQ(values->ItemText(CDefValuePage::IDC_TRANSITION_NAME).toStdString(), start.transition->GetName());
    EXPECT_EQ(Edit(values, CDefValuePage::IDC_FADE_IN)->text(), "00:00:01:00");

    // The two boxes have different floors: typing 0 gives 1 for a transition but stays 0 for the
    // title hold.
    Type(values, CDefValuePage::IDC_TRANSITION_DURATION, "0");
    EXPECT_EQ(sheet.settings.values.transitionDuration, 1);
    Type(values, CDefValuePage::IDC_TITLE_HOLD, "0");
    EXPECT_EQ(sheet.settings.values.titleDuration, 0);
    // The page reads Ctrl from the key state, not from the key event, so the state is set around
    // the press. It is released straight after, or later steps would count as minutes too.
    SetAsyncKeyState(VK_CONTROL, true);
    QTest::keyClick(Edit(values, CDefValuePage::IDC_STILL), Qt::Key_Up);
    SetAsyncKeyState(VK_CONTROL, false);
    EXPECT_EQ(sheet.settings.values.stillImageDuration, 25 + 1500);
    EXPECT_EQ(Edit(values, CDefValuePage::IDC_STILL)->text(), "00:01:01:00");

    values->ItemAs<QCheckBox>(CDefValuePage::IDC_FADE_B)->click();
    EXPECT_EQ(sheet.settings.values.audioFadeInToB, 0);
    QTest::mouseClick(values->Item(CDefValuePage::IDC_FADE_OUT_COLOR), Qt::LeftButton);
    // The picked colour 10 20 30 is stored with blue in the high byte and red in the low one.
    EXPECT_EQ(sheet.settings.values.fadeOutColor, 0x302010);
    QTest::mouseClick(values->Item(CDefValuePage::IDC_TRANSITION_SETTINGS), Qt::LeftButton);
    EXPECT_EQ(sheet.settings.transition->GetName(), "Slide");
    // The replaced transition dialog returned 50, which overrides the 1 typed earlier.
    EXPECT_EQ(sheet.settings.values.transitionDuration, 50);
    EXPECT_EQ(values->ItemText(CDefValuePage::IDC_TRANSITION_NAME), "Slide");
    // The caller's values are a copy the sheet does not touch.
    EXPECT_EQ(start.transition->GetName(), DefaultTransitionName());

    CDefTempDirPage* drives = sheet.TempDirPage();
    auto* list = drives->ItemAs<QListWidget>(CDefTempDirPage::IDC_LIST);
    ASSERT_EQ(list->count(), 1);
    // 7456 frames at 25 a second are 298 seconds, or 4:58, with 6 frames left over.
    EXPECT_EQ(list->item(0)->text().toStdString(), "C:\\Kova_Tmp\\     .....     00:04:58:06 Free");
    EXPECT_EQ(drives->ItemText(CDefTempDirPage::IDC_TOTAL), "00:04:58:06");
    QTest::mouseClick(drives->Item(CDefTempDirPage::IDC_ADD), Qt::LeftButton); // C again: refused
    EXPECT_EQ(list->count(), 1);

    // Saving a picture does not create folders, so the output folder must exist first.
    QDir().mkpath(KOEDIT_TEST_OUTPUT);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(sheet.grab().save(QString(KOEDIT_TEST_OUTPUT) + "/koedit_editsetting_values.png"));
    sheet.SetActivePage(1);
    EXPECT_TRUE(sheet.grab().save(QString(KOEDIT_TEST_OUTPUT) + "/koedit_editsetting_drives.png"));
    // Every button and label of both pages shows its whole text.
    for (ui::Dialog* page : {static_cast<ui::Dialog*>(values), static_cast<ui::Dialog*>(drives)})
        EXPECT_EQ(kova::test::ClippedTexts(page), std::vector<std::string>{}) << page->windowTitle().toStdString();
}

} // namespace
