// The settings dialog of every slide variant on Qt's offscreen platform,
// driven as a host drives it: keep a copy of the block, show the dialog, take
// the edited block on OK, load the copy back on Cancel.
#include "lpxgui.h"
#include "slideparams.h"
#include "dialogtest.h"
#include "transitiontest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <gtest/gtest.h>

#include <string>

using kova::transition_test::Plugin;
using kova::transition_test::PumpUntil;

namespace {

constexpr int kOk = kova::transition_test::kDialogOk;
constexpr int kCancel = kova::transition_test::kDialogCancel;

using kova::transition_test::Click;
using kova::transition_test::OptionsPage;
using kova::transition_test::PreviewMixes;

class SlideDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(plugin.Loaded());
        kova::transition_test::EditorFrame(frame, 480, 30);
    }

    // The host's side: 11 to keep a copy, 21, then 12 with the copy on Cancel.
    int Setup(int variant, const std::function<void(QDialog*)>& drive, std::vector<BYTE>* afterCancel = nullptr)
    {
        std::vector<BYTE> kept = plugin.Block(variant);
        int result = kova::transition_test::RunSetup(plugin, variant, frame, drive);
        if (!result) {
            if (afterCancel)
                *afterCancel = plugin.Block(variant);
            plugin.SetBlock(variant, kept);
        }
        return result;
    }

    Plugin plugin { "slide" };
    TransitionFrame frame;
};

struct Edit {
    int control;  // clicked on the options page
    int offset;   // the byte it changes
    BYTE value;   // to this
};

// One choice on each variant's page.
const Edit kEdits[7] = {
    { 1025, 13, 4 }, // Slide: the third direction button, from the right
    { 1024, 14, 1 }, // Blind Slide: vertical style
    { 1026, 14, 3 }, // Blind Push
    { 1031, 12, 8 }, // Stretch: centre
    { 1044, 15, 1 }, // Slide (Under Scan): use the border colour
    { 1030, 14, 7 }, // Stretch (Under Scan): bottom-left
    { 1016, 15, 1 }, // Push Stretch (Under Scan): from the centre line
};

} // namespace

TEST_F(SlideDialog, OkKeepsWhatThePagesEdited)
{
    std::vector<std::string> names = plugin.Names();
    for (int v = 0; v < 7; ++v) {
        std::vector<BYTE> before = plugin.Block(v);
        const Edit& edit = kEdits[v];
        int result = Setup(v, [&](QDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle().toStdString(), names[v].substr(8));
            QWidget* page = OptionsPage(dialog);
            ASSERT_NE(page, nullptr);
            Click(page, edit.control);
            ASSERT_TRUE(PumpUntil([&] { return PreviewMixes(dialog); }));
            kova::transition_test::SaveScreenshot(dialog, "slide-" + std::to_string(v));
            Click(dialog, kOk);
        });
        EXPECT_EQ(result, 1) << v;
        std::vector<BYTE> after = plugin.Block(v);
        EXPECT_EQ(after[edit.offset], edit.value) << v;
        after[edit.offset] = before[edit.offset];
        EXPECT_EQ(after, before) << v;
        plugin.SetBlock(v, before);
    }
}

TEST_F(SlideDialog, CancelLeavesTheEditUntilTheHostRestoresTheBlock)
{
    std::vector<BYTE> before = plugin.Block(0);
    std::vector<BYTE> afterCancel;
    int result = Setup(
        0,
        [](QDialog* dialog) {
            Click(OptionsPage(dialog), 1030); // bottom-left
            Click(dialog, kCancel);
        },
        &afterCancel);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(afterCancel.size(), before.size());
    EXPECT_EQ(afterCancel[13], 7);
    EXPECT_EQ(plugin.Block(0), before);
}

TEST_F(SlideDialog, PreviewFlagsAreTheDialogsCheckBoxes)
{
    std::vector<BYTE> before = plugin.Block(3);
    int result = Setup(3, [](QDialog* dialog) {
        Click(dialog, 1011); // show over scan
        Click(dialog, 1010); // actual duration off
        Click(dialog, kOk);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(plugin.Block(3)[4], PREVIEW_OVER_SCAN);
    plugin.SetBlock(3, before);
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
