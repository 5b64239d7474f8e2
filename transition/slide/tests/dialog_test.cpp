// The settings dialog of every slide variant on Qt's offscreen platform,
// driven as a host drives it: keep a copy of the block, show the dialog, take
// the edited block on OK, load the copy back on Cancel.
#include "lpxgui.h"
#include "slideparams.h"
#include "dialogtest.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace {

constexpr int kOk = kova::transition_test::kDialogOk;
constexpr int kCancel = kova::transition_test::kDialogCancel;

using kova::transition_test::Click;
using kova::transition_test::OptionsPage;

class SlideDialog : public kova::transition_test::PluginDialogTest {
protected:
    SlideDialog() : PluginDialogTest("slide") {}
};

// One choice on each variant's page.
const kova::transition_test::PageEdit kEdits[7] = {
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
    ExpectOkKeepsEdits(kEdits, 7, "slide");
}

TEST_F(SlideDialog, CancelLeavesTheEditUntilTheHostRestoresTheBlock)
{
    std::vector<BYTE> before = plugin.Block(0);
    std::vector<BYTE> afterCancel;
    int result = RunDialog(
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
    int result = RunDialog(3, [](QDialog* dialog) {
        Click(dialog, 1011); // show over scan
        Click(dialog, 1010); // actual duration off
        Click(dialog, kOk);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(plugin.Block(3)[4], PREVIEW_OVER_SCAN);
    plugin.SetBlock(3, before);
}
