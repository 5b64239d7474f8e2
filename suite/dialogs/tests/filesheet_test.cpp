// The clip and file property sheet: the file's texts, the audio format, the
// pages as they are shown, and the recording information read from the
// frames of a clip cut from a tape with known packs.
#include "avitest.h"
#include "mediatest.h"

#include "kova/qttestsupport.h"
#include "media/avithread.h"
#include "suite/filepropsheet.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace koedit {
namespace {

using S = CFilePropertySheet;

class FileSheetTest : public mediatest::MediaTest {
protected:
    // Saves a picture of the widget under the test output folder; a failed save fails the test
    // without stopping it.
    static void Shot(QWidget* w, const char* name)
    {
        EXPECT_TRUE(kova::test::SaveScreenshot(w, KOEDIT_TEST_OUTPUT "/editor-properties", name));
    }
};

TEST_F(FileSheetTest, FileSizeNameAndCaption)
{
    // The unit changes at 1000 but the division is by 1024: 1000 bytes are 0.98 KB, shown as
    // 1.0KB, and 5,000,000,000 bytes are 4.66 GB, shown as 4.7GB.
    struct Case {
        std::uintmax_t bytes;
        const char* size;
    } const cases[] = {
        {999, "999 bytes"},
        {1000, "1.0KB (1,000 bytes)"},
        {1048576, "1.0MB (1,048,576 bytes)"},
        {5000000000ull, "4.7GB (5,000,000,000 bytes)"},
    };
    for (const Case& c : cases) {
        const std::string path = Folders().Path("clip.avi");
        { std::ofstream(path, std::ios::binary); }
        // Sets the length without writing the data, which keeps the case of 5,000,000,000 bytes
        // quick.
        std::filesystem::resize_file(path, c.bytes);
        S sheet(nullptr);
        sheet.SetFileName(path);
        EXPECT_EQ(sheet.Text(S::kFilePage, S::IDC_SIZE), c.size);
        EXPECT_EQ(sheet.Text(S::kFilePage, S::IDC_NAME), "clip.avi");
        // The expected folder ends in a slash, which ReadFilePathTexts adds to the parent path.
        EXPECT_EQ(sheet.Text(S::kFilePage, S::IDC_LOCATION), Folders().Path(""));
        EXPECT_FALSE(sheet.Text(S::kFilePage, S::IDC_MODIFIED).empty());
        EXPECT_EQ(sheet.windowTitle().toStdString(), "clip.avi Properties");
    }
    // Nothing was set on this sheet before, so the size and date that SetFileName leaves untouched
    // read as empty, and the caption starts with its space.
    S missing(nullptr);
    missing.SetFileName(Folders().Path("gone.avi"));
    EXPECT_EQ(missing.Text(S::kFilePage, S::IDC_SIZE), "");
    EXPECT_EQ(missing.Text(S::kFilePage, S::IDC_CREATED), "");
    EXPECT_EQ(missing.windowTitle().toStdString(), " Properties");
}

// Runs both depths at 32000 Hz, where the depth decides the text, and 22050 for a rate outside the
// list.
TEST_F(FileSheetTest, AudioFormatByRateAndBits)
{
    struct Case {
        DWORD rate;
        int bits;
        const char* text;
    } const cases[] = {{32000, 12, "32kHz, 12bit, 4ch"}, {32000, 16, "32kHz, 16bit"}, {44100, 16, "44.1kHz, 16bit"},
                       {48000, 16, "48kHz, 16bit"},      {22050, 16, "None"}};
    for (const Case& c : cases) {
        S sheet(nullptr);
        sheet.SetAudioFormat(c.rate, c.bits);
        EXPECT_EQ(sheet.Text(S::kFilePage, S::IDC_AUDIO), c.text) << c.rate;
    }
}

// A clip from a tape whose time code starts at 01:02:03:04 and whose
// recording starts on 2024/01/01 at 10:00:00: the page shows the packs of
// the frames asked for.
TEST_F(FileSheetTest, RecInformationOfAClipFromItsFrames)
{
    const auto frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 2,
                                                                  {"--timecode", "01:02:03:04"}),
                                              120000);
    // Two seconds at 30 frames; the expected values below count on this length, with frame 59 as
    // the last one.
    ASSERT_EQ(frames.size(), 60u);
    const std::string path = Folders().Path("clip.avi");
    ASSERT_NE(mediatest::WriteClipFile(path, frames), 0u);
    CAVIThread clip;
    ASSERT_TRUE(clip.Open(path, FALSE));

    S sheet(nullptr);
    sheet.SetFileName(path);
    sheet.SetAudioFormat(48000, 16);
    // In and out are given but no duration, so that the file page has both enabled and greyed
    // rows.
    sheet.SetInPointText("00:00:00:05   [ 00000005 frame ]");
    sheet.SetOutPointText("00:00:01:29   [ 00000059 frame ]");
    // Frame 40 is 1 second and 10 frames after the tape's start, so 01:02:04:14 with the clock at
    // 10:00:01. Frame 5 gives 01:02:03:09, and frame 59, 1 second and 29 frames in, gives
    // 01:02:05:03.
    FillRecInformation(&sheet, &clip, 5, 59, 40, false, false, false);
    EXPECT_EQ(sheet.Text(S::kRecPage, S::IDC_REC_DATE), "2024/01/01  月曜日");
    EXPECT_EQ(sheet.Text(S::kRecPage, S::IDC_REC_TIME), "10:00:01");
    EXPECT_EQ(sheet.Text(S::kRecPage, S::IDC_REC_POSITION), "01:02:04:14");
    EXPECT_EQ(sheet.Text(S::kRecPage, S::IDC_REC_IN), "01:02:03:09");
    EXPECT_EQ(sheet.Text(S::kRecPage, S::IDC_REC_OUT), "01:02:05:03");

    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // One Close button, where Apply stood.
    auto* box = sheet.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->button(QDialogButtonBox::Ok)->isHidden());
    EXPECT_TRUE(box->button(QDialogButtonBox::Apply)->isHidden());
    EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text().toStdString(), "&Close");
    // The File page's in, out and duration: a field without a value is off.
    EXPECT_TRUE(sheet.PageOf(S::kFilePage)->Item(S::IDC_IN)->isEnabled());
    EXPECT_FALSE(sheet.PageOf(S::kFilePage)->Item(S::IDC_DURATION)->isEnabled());
    EXPECT_FALSE(sheet.PageOf(S::kFilePage)->Item(S::IDC_DURATION_LABEL)->isEnabled());
    // The same id was filled on the file page, so this shows that the pages keep their texts
    // apart.
    EXPECT_FALSE(sheet.PageOf(S::kEditPage)->Item(S::IDC_IN)->isEnabled());
    Shot(&sheet, "properties-file.png");
    for (const auto page : {S::kEditPage, S::kRecPage}) {
        sheet.SetActivePage(page);
        QApplication::processEvents();
        Shot(&sheet, page == S::kEditPage ? "properties-edit.png" : "properties-rec.png");
    }
    EXPECT_EQ(sheet.PageOf(S::kRecPage)->ItemText(S::IDC_REC_DATE).toStdString(), "2024/01/01  月曜日");

    // A refresh of the running sheet for another position.
    FillRecInformation(&sheet, &clip, 5, 59, 0, true, false, false);
    // The refresh flag was on, so the boxes have changed without another show. Position 0 is the
    // tape's first frame, hence its start values.
    EXPECT_EQ(sheet.PageOf(S::kRecPage)->ItemText(S::IDC_REC_POSITION).toStdString(), "01:02:03:04");
    EXPECT_EQ(sheet.PageOf(S::kRecPage)->ItemText(S::IDC_REC_TIME).toStdString(), "10:00:00");
}

TEST_F(FileSheetTest, RecPageWithoutInAndOutOrWithoutAClip)
{
    // No in or out point is set in this test, so showEvent has to put in the placeholder and grey
    // the rows.
    S sheet(nullptr);
    sheet.SetRecDate("2024/01/01  月曜日");
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Kept across the removal below: the page object is still read after it has left the sheet.
    ui::PropertyPage* rec = sheet.PageOf(S::kRecPage);
    for (const int id : {int(S::IDC_REC_IN), int(S::IDC_REC_OUT)}) {
        EXPECT_EQ(rec->ItemText(id).toStdString(), kNoInformation);
        EXPECT_FALSE(rec->Item(id)->isEnabled());
    }
    EXPECT_FALSE(rec->Item(S::IDC_REC_IN_LABEL)->isEnabled());
    // Without a clip the page goes and later refreshes do nothing.
    const int pages = sheet.PageCount();
    FillRecInformation(&sheet, nullptr, 0, 0, 0, false, false, false);
    EXPECT_TRUE(sheet.RecPageRemoved());
    EXPECT_EQ(sheet.PageCount(), pages - 1);
    // The stored text changes, but RefreshRecPage returns early once the page is removed, so the
    // box keeps the old date.
    sheet.SetRecDate("changed");
    sheet.RefreshRecPage();
    EXPECT_EQ(rec->ItemText(S::IDC_REC_DATE).toStdString(), "2024/01/01  月曜日");
}

} // namespace
} // namespace koedit
