// The settings dialog of every wipe variant on Qt's offscreen platform,
// driven as a host drives it: keep a copy of the block, show the dialog, take
// the edited block on OK, load the copy back on Cancel.
#include "lpxgui.h"
#include "dialogtest.h"
#include "wipeparams.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace {

constexpr int kOk = kova::transition_test::kDialogOk;
constexpr int kCancel = kova::transition_test::kDialogCancel;

using kova::transition_test::Click;
using kova::transition_test::OptionsPage;

const kova::transition_test::PageEdit kEdits[4] = {
    { 1037, 18, 3 }, // Box: top-right
    { 1012, 21, 3 }, // Stripe: the falling diagonal
    { 1010, 12, 1 }, // Blind Wipe: up and down
    { 1022, 12, 5 }, // Block: random
};

class WipeDialog : public kova::transition_test::PluginDialogTest {
protected:
    WipeDialog() : PluginDialogTest("wipe") {}
};

} // namespace

TEST_F(WipeDialog, OkKeepsWhatThePagesEdited)
{
    ExpectOkKeepsEdits(kEdits, 4, "wipe");
}

TEST_F(WipeDialog, StripesBothSidesFollowsTheStyle)
{
    std::vector<BYTE> before = plugin.Block(1);
    int result = RunDialog(1, [](QDialog* dialog) {
        QWidget* page = OptionsPage(dialog);
        EXPECT_TRUE(ZrItemGetHandle(page, 1045)->isEnabled()); // sweeping by default
        Click(page, 1013);                                     // open from the middle
        EXPECT_FALSE(ZrItemGetHandle(page, 1045)->isEnabled());
        Click(page, 1002); // reverse
        Click(dialog, kOk);
    });
    EXPECT_EQ(result, 1);
    auto after = plugin.Block(1);
    EXPECT_EQ(after[20], 0);
    EXPECT_EQ(after[22], WIPE_BOTH_SIDES | WIPE_REVERSE);
    plugin.SetBlock(1, before);
}

TEST_F(WipeDialog, CancelLeavesTheEditUntilTheHostRestoresTheBlock)
{
    std::vector<BYTE> before = plugin.Block(3);
    std::vector<BYTE> afterCancel;
    int result = RunDialog(
        3,
        [](QDialog* dialog) {
            Click(OptionsPage(dialog), 1030); // start at the bottom-right, columns first
            Click(dialog, kCancel);
        },
        &afterCancel);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(afterCancel.size(), before.size());
    EXPECT_EQ(afterCancel[13], 7);
    EXPECT_EQ(plugin.Block(3), before);
}
