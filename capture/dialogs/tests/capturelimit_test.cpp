// The capture time limit dialog on Qt's offscreen platform: the texts it
// reads and shows, its spins, and Enter in an edit.
#include "kovideo/capturelimitdialog.h"

#include "platform/winmsg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

using namespace kovideo;

namespace {

const koedit::VideoFlags kNtsc{false, false}, kDrop{false, true}, kPal{true, false};

// The end frame after typing text into an edit and leaving it.
LONG Typed(koedit::VideoFlags flags, const char* text, int edit = CaptureLimitDialog::IDC_TIMECODE)
{
    // A new dialog for each text, so no case starts from another's end frame. The text is
    // committed by the message that the edit lost the focus.
    CaptureLimitDialog dialog(nullptr, flags);
    dialog.enabled = 1;
    dialog.Start();
    dialog.SetItemText(edit, text);
    dialog.Send(WM_COMMAND, MAKELONG(edit, EN_KILLFOCUS), 0);
    return dialog.endFrame;
}

TEST(CaptureLimitDialog, TypedTexts)
{
    struct Case {
        koedit::VideoFlags flags;
        const char* text;
        LONG frames;
    };
    // Texts without a usable number, and 0, give the least end frame, 1. Drop-frame skips the
    // labels ;00 and ;01 at each minute except every tenth, so 00:01:00;00 to ;02 all mean frame
    // 1800, ten minutes are 10 * 1800 - 9 * 2 = 17982 frames and an hour is six times that,
    // 107892. A short form fills from the right: 2:10 is 2 * 30 + 10 = 70.
    const Case cases[] = {
        {kNtsc, "0", 1},
        {kNtsc, "", 1},
        {kNtsc, "abc", 1},
        {kPal, "00:00:01:00", 25},
        {kNtsc, "00:00:01:00", 30},
        {kNtsc, "99999999999", 1},
        {kNtsc, "1234", 1234},
        {kNtsc, "2:10", 70},
        {kDrop, "00:01:00;00", 1800},
        {kDrop, "00:01:00;01", 1800},
        {kDrop, "00:01:00;02", 1800},
        {kDrop, "00:10:00;00", 17982},
        {kDrop, "01:00:00;00", 107892},
        {kNtsc, "00:00:75:00", 2250},               // no carrying without drop-frame
        {kDrop, "00:00:75;00", 1800 + 15 * 30 - 2}, // carried to 00:01:15;00
        {kDrop, "23:59:59;29", 107892 * 24 - 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Typed(c.flags, c.text), c.frames) << c.text;
    // Leading zeros stay decimal: read as octal, 450 would come out as 296.
    EXPECT_EQ(Typed(kNtsc, "00000450", CaptureLimitDialog::IDC_FRAME), 450);
}

TEST(CaptureLimitDialog, ShownTexts)
{
    CaptureLimitDialog dialog(nullptr, kDrop);
    dialog.Start();
    // Frame 1799 is 00:00:59;29, and the label after it is already ;02.
    dialog.ShowEndFrame(1800);
    EXPECT_EQ(dialog.ItemText(CaptureLimitDialog::IDC_TIMECODE), "00:01:00;02");
    EXPECT_EQ(dialog.ItemText(CaptureLimitDialog::IDC_FRAME), "00001800");
    CaptureLimitDialog pal(nullptr, kPal);
    pal.Start();
    pal.ShowEndFrame(60 * 90000); // hours wrap at 60
    EXPECT_EQ(pal.ItemText(CaptureLimitDialog::IDC_TIMECODE), "00:00:00:00");
}

TEST(CaptureLimitDialog, SpinsStayAtOneOrMore)
{
    CaptureLimitDialog dialog(nullptr, kNtsc);
    dialog.enabled = 1;
    dialog.endFrame = 3;
    dialog.Start();
    auto* spin = dialog.ItemAs<ui::SpinControl>(CaptureLimitDialog::IDC_FRAME_SPIN);
    ASSERT_NE(spin, nullptr);
    spin->StepHeld(1, 0);
    EXPECT_EQ(dialog.endFrame, 4);
    // From 4, three steps reach 1 and the other two change nothing. The spin's own position still
    // reads 0, so the count has to be taken from endFrame.
    for (int i = 0; i < 5; ++i)
        spin->StepHeld(-1, 0);
    EXPECT_EQ(dialog.endFrame, 1);
    EXPECT_EQ(spin->Position(), 0);
}

TEST(CaptureLimitDialog, CheckBoxEnablesTheSettingsAndEnterInAnEditOnlyCommits)
{
    CaptureLimitDialog dialog(nullptr, kPal);
    dialog.Start();
    EXPECT_FALSE(dialog.Item(CaptureLimitDialog::IDC_TIMECODE)->isEnabled());
    QTest::mouseClick(static_cast<QWidget*>(dialog.Item(CaptureLimitDialog::IDC_LIMIT)), Qt::LeftButton);
    EXPECT_EQ(dialog.enabled, 1);
    EXPECT_TRUE(dialog.Item(CaptureLimitDialog::IDC_TIMECODE)->isEnabled());

    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* edit = dialog.Item(CaptureLimitDialog::IDC_TIMECODE);
    edit->setFocus();
    // The first IDOK, sent after the edit was given the focus, takes over the text, 2 * 25 = 50
    // frames, and keeps the dialog open; the second closes it.
    dialog.SetItemText(CaptureLimitDialog::IDC_TIMECODE, "00:00:02:00");
    dialog.Send(WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.endFrame, 50);
    // Saving a pixmap does not create folders, so the output folder has to exist first.
    QDir().mkpath(KOVA_TEST_OUTPUT);
    EXPECT_TRUE(dialog.grab().save(QString(KOVA_TEST_OUTPUT) + "/kovideo_capture_limit.png"));
    dialog.Send(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(dialog.result(), IDOK);
}

} // namespace
