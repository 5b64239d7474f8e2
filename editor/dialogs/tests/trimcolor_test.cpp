// The trimming and colour clip dialogs driven by key and mouse events.
#include "koedit/colorclipdialog.h"
#include "koedit/trimdialog.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"
#include "platform/profile.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

using namespace koedit;

namespace {

QLineEdit* Edit(ui::Dialog& d, int id) { return d.ItemAs<QLineEdit>(id); }

void Type(ui::Dialog& d, int id, const char* text) { kova::test::TypeIntoEdit(Edit(d, id), text); }

// A picture that cannot be saved fails the test that asked for it.
void Screenshot(QWidget& w, const char* name) { EXPECT_TRUE(kova::test::SaveScreenshot(&w, KOEDIT_TEST_OUTPUT, name)); }

// Each case starts from in 10, out 50, duration 41 in a clip of 100 frames. Both ends are
// inclusive, so the duration is out - in + 1 and the last valid frame is 99.
TEST(TrimState, KeepsInOutAndDurationConsistent)
{
    struct Case {
        const char* what;
        // A pointer to member lets one table drive all three setters.
        void (TrimState::*set)(LONG);
        LONG value;
        bool durationOnly;
        LONG in, out, duration;
    };
    // A duration of 95 from in 10 would end at 104, so in moves back to 5 and out stops at 99. A
    // duration of 150 is cut to the clip's 100 frames, from 0 to 99. An in point of 70 above out
    // 50 pulls out along and leaves one frame. With duration only, 20 is stored while in and out
    // keep 10 and 50.
    const Case cases[] = {
        {"out past the clip", &TrimState::SetOut, 200, false, 10, 99, 90},
        {"in above out", &TrimState::SetIn, 70, false, 70, 70, 1},
        {"out below in", &TrimState::SetOut, 5, false, 5, 5, 1},
        {"duration 0", &TrimState::SetDuration, 0, false, 10, 10, 1},
        {"duration past the clip end", &TrimState::SetDuration, 95, false, 5, 99, 95},
        {"duration longer than the clip", &TrimState::SetDuration, 150, false, 0, 99, 100},
        {"duration only", &TrimState::SetDuration, 20, true, 10, 50, 20},
    };
    for (const Case& c : cases) {
        TrimState s{10, 50, 41, 100, 0, false, c.durationOnly};
        (s.*c.set)(c.value);
        EXPECT_EQ(s.in, c.in) << c.what;
        EXPECT_EQ(s.out, c.out) << c.what;
        EXPECT_EQ(s.duration, c.duration) << c.what;
    }
}

TEST(TrimDialog, TypedValuesSpinStepsEnterAndScreenshot)
{
    // The first option is PAL, so 25 frames make a second and out frame 50 reads 00:00:02:00.
    TrimDialog dialog(nullptr, {true, false});
    dialog.values = {10, 50, 41, 100, 300, true, false};
    dialog.Start();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    // The focus check further down needs an active window, so the test waits for that as well as
    // for the window to appear.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    EXPECT_EQ(Edit(dialog, TrimDialog::IDC_IN)->text(), "00000010");
    EXPECT_EQ(Edit(dialog, TrimDialog::IDC_OUT_TC)->text(), "00:00:02:00");
    EXPECT_EQ(Edit(dialog, TrimDialog::IDC_BEGIN)->text(), "00000300");
    Screenshot(dialog, "trim.png");

    Type(dialog, TrimDialog::IDC_OUT, "200");
    // 200 is past the clip and becomes 99, which from in 10 makes 99 - 10 + 1 = 90 frames.
    EXPECT_EQ(dialog.values.out, 99);
    EXPECT_EQ(dialog.values.duration, 90);
    EXPECT_EQ(Edit(dialog, TrimDialog::IDC_DURATION)->text(), "00000090");

    // Shift-stepping the duration on PAL: 25 frames a step (kept in the clip).
    Type(dialog, TrimDialog::IDC_IN, "0");
    Type(dialog, TrimDialog::IDC_DURATION, "10");
    // The key click carries no modifier. Shift is told through the key state, and cleared
    // afterwards so that later keys are not taken as shifted.
    SetAsyncKeyState(VK_SHIFT, true);
    QTest::keyClick(Edit(dialog, TrimDialog::IDC_DURATION), Qt::Key_Up);
    SetAsyncKeyState(VK_SHIFT, false);
    // 10 + 25 = 35 frames from in 0 end at frame 34.
    EXPECT_EQ(dialog.values.duration, 35);
    EXPECT_EQ(dialog.values.out, 34);

    // Enter in the In time code moves on to the Out time code.
    QLineEdit* in = Edit(dialog, TrimDialog::IDC_IN_TC);
    in->setFocus();
    // Selecting everything first makes the typed time code replace the old text instead of adding
    // to it.
    in->selectAll();
    QTest::keyClicks(in, "00:00:00:05");
    QTest::keyClick(in, Qt::Key_Return);
    EXPECT_EQ(dialog.values.in, 5);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(Edit(dialog, TrimDialog::IDC_OUT_TC)->hasFocus());
    // Enter in an edit field only moved the focus and left the dialog open; on the OK button it
    // has to accept.
    dialog.Item(IDOK)->setFocus();
    QTest::keyClick(dialog.Item(IDOK), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), IDOK);
}

TEST(TrimDialog, WithoutBeginTheDurationLeadsToOkAndDurationOnlyLocksInAndOut)
{
    TrimDialog dialog(nullptr, {false, false});
    dialog.values = {0, 29, 30, 60, 0, false, true};
    dialog.Start();
    EXPECT_FALSE(Edit(dialog, TrimDialog::IDC_BEGIN)->isEnabled());
    EXPECT_FALSE(Edit(dialog, TrimDialog::IDC_IN)->isEnabled());
    EXPECT_TRUE(Edit(dialog, TrimDialog::IDC_DURATION)->isEnabled());
    // 45 frames from in 0 would end at 44, yet out stays 29. In this mode the duration is held
    // apart from the two locked points.
    Type(dialog, TrimDialog::IDC_DURATION, "45");
    EXPECT_EQ(dialog.values.duration, 45);
    EXPECT_EQ(dialog.values.in, 0);
    EXPECT_EQ(dialog.values.out, 29);
}

// Answers in place of the colour picker, so a click on a swatch runs without a modal dialog that
// nobody would close.
class ScriptedColorDialog : public ColorClipDialog {
public:
    using ColorClipDialog::ColorClipDialog;
    std::optional<COLORREF> answer;
    COLORREF newCustom = 0;

protected:
    std::optional<COLORREF> PickColor(COLORREF) override
    {
        // Slot 3 is the one read back from the profile as UsedColor3.
        customColors[3] = newCustom; // defined in the picker, kept whatever follows
        return answer;
    }
};

class ColorClipDialogTest : public kova::test::KovaTest {};

TEST_F(ColorClipDialogTest, CountDurationSwatchesPreviewAndCustomColours)
{
    ScriptedColorDialog dialog(nullptr, {false, false});
    // One colour in use out of four, and direction 2. A COLORREF keeps red in its lowest byte, so
    // 0x0000FF is red and 0xFF0000 is blue.
    dialog.settings = {1, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}, 2};
    dialog.duration = 90;
    dialog.Start();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(Edit(dialog, ColorClipDialog::IDC_COUNT)->text(), "1");
    // 90 frames at 30 a second are 3 seconds.
    EXPECT_EQ(Edit(dialog, ColorClipDialog::IDC_DURATION)->text(), "00:00:03:00");
    EXPECT_TRUE(dialog.ItemAs<QAbstractButton>(ColorClipDialog::IDC_DIRECTION0 + 2)->isChecked());
    // One colour: a flat fill whatever the direction.
    const QImage& preview = dialog.Preview();
    EXPECT_EQ(preview.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(preview.pixelColor(preview.width() - 1, preview.height() - 1), QColor(255, 0, 0));

    struct Count {
        const char* typed;
        // Numbers are held within 1 to 4, and text that is no number gives 1. The row with 3 has
        // to stay last, because the gradient checks below need three colours.
        const char* shown;
    } counts[] = {{"7", "4"}, {"0", "1"}, {"x", "1"}, {"3", "3"}};
    for (const Count& c : counts) {
        Type(dialog, ColorClipDialog::IDC_COUNT, c.typed);
        EXPECT_EQ(Edit(dialog, ColorClipDialog::IDC_COUNT)->text(), c.shown) << c.typed;
    }
    EXPECT_EQ(dialog.settings.count, 3);
    // Three colours left to right: red on the left, blue on the right.
    EXPECT_GT(dialog.Preview().pixelColor(1, 10).red(), 200);
    // Taken just inside the edge and against a threshold, because a gradient need not reach the
    // pure colour there.
    EXPECT_GT(dialog.Preview().pixelColor(dialog.Preview().width() - 2, 10).blue(), 200);
    QTest::mouseClick(dialog.Item(ColorClipDialog::IDC_DIRECTION0 + 4), Qt::LeftButton);
    EXPECT_EQ(dialog.settings.direction, 4);

    Type(dialog, ColorClipDialog::IDC_DURATION, "00:00:00:00");
    // A time code of zero is raised to one frame.
    EXPECT_EQ(dialog.duration, 1);

    dialog.answer = 0x00FFFF;
    dialog.newCustom = 0x123456;
    QTest::mouseClick(dialog.Item(ColorClipDialog::IDC_SWATCH0 + 1), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dialog.settings.colors[1], 0x00FFFFu);
    Screenshot(dialog, "colorclip.png");

    // Cancel still keeps the custom colours in the profile.
    QTest::mouseClick(dialog.Item(IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_EQ(GetPrivateProfileInt("Config", "UsedColor3", 0, "KoEdit.ini"), 0x123456u);
    // The picker changed slot 3 alone, so slot 0 is still white. The fallback of 0 would show if
    // the key had not been written.
    EXPECT_EQ(GetPrivateProfileInt("Config", "UsedColor0", 0, "KoEdit.ini"), 0xFFFFFFu);
}

} // namespace
