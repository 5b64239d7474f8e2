// The settings dialogs of Circle and Clock on Qt's offscreen platform, driven
// as a host drives them: keep a copy, show the dialog, take the edited block
// on OK or load the copy back on Cancel.
#include "circle.h"
#include "transitiontest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <cstring>

using kova::transition_test::Picture;
using kova::transition_test::Plugin;
using kova::transition_test::PumpUntil;

namespace {

constexpr int kOk = 1; // the dialogs' OK and Cancel buttons
constexpr int kCancel = 2;

// Finds a control by its object name, which is the template id in decimal. The result is null when
// no descendant of type T has that name; callers use it unchecked, so both the id and the type
// must fit the dialog.
template <typename T = QWidget>
T* Control(QDialog* dialog, int id)
{
    return dialog->findChild<T*>(QString::number(id));
}

// The preview has drawn once a picture shows inside its frame.
bool PreviewDrawn(QDialog* dialog)
{
    // The mask drops the alpha byte, which would otherwise make an opaque black pixel count as
    // drawn. Pixel (3, 3) lies inside the frame's edge.
    QImage shot = Control(dialog, 1000)->grab().toImage();
    return (shot.pixel(3, 3) & 0xFFFFFF) != 0;
}

// Mid-transition the preview shows much of both letter cards: A's cyan and
// B's yellow.
bool PreviewMixes(QDialog* dialog)
{
    // Samples every fourth pixel in both directions, leaving out the 1-pixel frame. Only exact
    // card colours are counted; a blended edge pixel raises all alone.
    QImage shot = Control(dialog, 1000)->grab().toImage();
    int a = 0, b = 0, all = 0;
    for (int y = 1; y < shot.height() - 1; y += 4) {
        for (int x = 1; x < shot.width() - 1; x += 4, ++all) {
            QRgb p = shot.pixel(x, y) & 0xFFFFFF;
            a += p == 0x00FFFF;
            b += p == 0xFFFF00;
        }
    }
    // A grab of 182 x 122 gives 45 x 30 = 1350 samples, so each colour needs at least 271. Near
    // either end of the transition one card falls short and the caller keeps waiting.
    return a > all / 5 && b > all / 5;
}

// The host's frames: A green, B magenta.
void Fetch(int which, int, MyBmp* bitmap)
{
    // The time argument is ignored, so each picture is the same throughout. Neither colour equals
    // a card colour, so these frames can't satisfy PreviewMixes.
    for (int y = 0; y < bitmap->height; ++y)
        for (int x = 0; x < bitmap->width; ++x)
            *static_cast<DWORD*>(MyBmpPointer(bitmap, x, y)) = which == 0 ? 0x0000C000u : 0x00C000C0u;
}

// Copies the bytes instead of casting the pointer, which avoids alignment and aliasing trouble.
// The vector must hold at least sizeof(Block) bytes.
template <typename Block>
Block Decode(const std::vector<BYTE>& bytes)
{
    Block block;
    std::memcpy(&block, bytes.data(), sizeof block);
    return block;
}

// Each test passes RunDialog a function that works the controls of the open dialog, then checks
// the result code and the block the plug-in holds afterwards.
class CircleDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running without a plug-in.
        ASSERT_TRUE(plugin.Loaded());
        kova::transition_test::EditorFrame(frame, 480, 30);
        // Set after EditorFrame, so that filling in the frame can't replace the callback.
        frame.fetch = Fetch;
    }

    // The host's side of a settings dialog.
    int RunDialog(int variant, const std::function<void(QDialog*)>& drive)
    {
        // Must be taken before the dialog opens, because the dialog changes the plug-in's current
        // block while it is still open.
        std::vector<BYTE> kept = plugin.Block(variant);
        int result = kova::transition_test::RunSetup(plugin, variant, frame, drive);
        if (!result)
            plugin.SetBlock(variant, kept);
        // After OK the edits stay in the plug-in, so a test that accepts them loads its own
        // earlier copy back.
        return result;
    }

    Plugin plugin { "circle" };
    TransitionFrame frame;
};

} // namespace

TEST_F(CircleDialog, OkKeepsTheEditedBlock)
{
    std::vector<BYTE> before = plugin.Block(CIRCLE);
    int result = RunDialog(CIRCLE, [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Circle");
        // A fatal assertion leaves only this lambda; the checks after RunDialog still run.
        ASSERT_TRUE(PumpUntil([&] { return PreviewDrawn(dialog); }));
        Control<QAbstractButton>(dialog, 1001)->click();
        Control<QSpinBox>(dialog, 1004)->setValue(3);
        Control<QSpinBox>(dialog, 1042)->setValue(0);
        Control<QAbstractButton>(dialog, 1043)->click();
        // Waits for a frame in mid-transition, so the screenshot shows both cards.
        ASSERT_TRUE(PumpUntil([&] { return PreviewMixes(dialog); }));
        kova::transition_test::SaveScreenshot(dialog, "circle-circle");
        Control<QAbstractButton>(dialog, kOk)->click();
    });
    EXPECT_EQ(result, 1);
    auto block = Decode<CircleParams>(plugin.Block(CIRCLE));
    auto old = Decode<CircleParams>(before);
    // One click flips a check box, so the expected value is the opposite of the stored one,
    // whatever the default is.
    EXPECT_EQ(block.reverse, 1 - old.reverse);
    EXPECT_EQ(block.tilesAcross, 3);
    EXPECT_EQ(block.width, 0);
    EXPECT_EQ(block.soft, 1 - old.soft);
    // An untouched neighbour shows that editing one tile count doesn't spill into the other.
    EXPECT_EQ(block.tilesDown, old.tilesDown);
    plugin.SetBlock(CIRCLE, before);
}

TEST_F(CircleDialog, CancelLeavesTheBlockToTheHost)
{
    std::vector<BYTE> before = plugin.Block(CIRCLE);
    int result = RunDialog(CIRCLE, [](QDialog* dialog) {
        Control<QSpinBox>(dialog, 1006)->setValue(7);
        // The preview copies the working block into the current one.
        ASSERT_TRUE(PumpUntil([&] { return PreviewDrawn(dialog); }));
        Control<QAbstractButton>(dialog, kCancel)->click();
    });
    EXPECT_EQ(result, 0);
    // Compares every byte, so a change to a field that this test never edits would show too.
    EXPECT_EQ(plugin.Block(CIRCLE), before);
}

TEST_F(CircleDialog, CentreIsDraggedOnThePreview)
{
    std::vector<BYTE> before = plugin.Block(CIRCLE);
    int result = RunDialog(CIRCLE, [](QDialog* dialog) {
        QWidget* preview = Control(dialog, 1000);
        // The frame takes 1 pixel on each side, which is why 2 is subtracted here and 1 is added
        // to the points below.
        int mx = preview->width() - 2, my = preview->height() - 2;
        // The mark of (500, 500) is at the picture's middle, 1 pixel in.
        QPoint mark(1 + mx / 2, 1 + my / 2);
        QPoint to(1 + mx / 4, 1 + my / 4);
        // Events go to the dialog, not the preview, so the point is mapped into the dialog's
        // coordinates. A move names no button of its own; the held one is passed in buttons.
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QPointF local = preview->mapTo(dialog, at);
            QMouseEvent event(type, local, dialog->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              buttons, Qt::NoModifier);
            QApplication::sendEvent(dialog, &event);
        };
        // Grabs the mark slightly off its middle and keeps that offset to the end. In a preview
        // 242 wide the mark moves from x 121 to 61, which is 60 of 240 or 250 per mille; jumping
        // to the cursor would give about 258.
        send(QEvent::MouseButtonPress, mark + QPoint(2, -3), Qt::LeftButton);
        send(QEvent::MouseMove, to + QPoint(2, -3), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to + QPoint(2, -3), Qt::NoButton);
        EXPECT_EQ(Control<QSpinBox>(dialog, 1008)->value(), 250);
        EXPECT_EQ(Control<QSpinBox>(dialog, 1010)->value(), 250);
        // Reading the text as a property works without knowing the label's class. The 250 per
        // mille appears as 25.0 %.
        EXPECT_EQ(Control<QWidget>(dialog, 1007)->property("text").toString(), "X :  25.0 %");
        Control<QAbstractButton>(dialog, kOk)->click();
    });
    EXPECT_EQ(result, 1);
    auto block = Decode<CircleParams>(plugin.Block(CIRCLE));
    EXPECT_EQ(block.centreX, 250);
    EXPECT_EQ(block.centreY, 250);
    plugin.SetBlock(CIRCLE, before);
}

TEST_F(CircleDialog, ClockEditsItsBlock)
{
    std::vector<BYTE> before = plugin.Block(CLOCK);
    int result = RunDialog(CLOCK, [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Clock");
        ASSERT_TRUE(PumpUntil([&] { return PreviewDrawn(dialog); }));
        // The style's enum value doubles as the id of its button.
        Control<QAbstractButton>(dialog, CLOCK_OPEN)->click();
        Control<QSpinBox>(dialog, 1013)->setValue(4);
        Control<QAbstractButton>(dialog, 1011)->click(); // centre reset
        ASSERT_TRUE(PumpUntil([&] { return PreviewMixes(dialog); }));
        kova::transition_test::SaveScreenshot(dialog, "circle-clock");
        Control<QAbstractButton>(dialog, kOk)->click();
    });
    EXPECT_EQ(result, 1);
    auto block = Decode<ClockParams>(plugin.Block(CLOCK));
    EXPECT_EQ(block.style, CLOCK_OPEN);
    EXPECT_EQ(block.sectors, 4);
    EXPECT_EQ(block.centreX, 500);
    // RunDialog takes its copy for the second run from this block, so it has to equal before for
    // the last comparison to hold.
    plugin.SetBlock(CLOCK, before);

    // Cancel: the dialog edited the current block directly; the host's copy
    // brings it back.
    result = RunDialog(CLOCK, [](QDialog* dialog) {
        Control<QSpinBox>(dialog, 1013)->setValue(6);
        Control<QAbstractButton>(dialog, kCancel)->click();
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(plugin.Block(CLOCK), before);
}
