// The setup: what a change of the options sets off, the dialog offscreen
// (a screenshot) with the values it starts from and takes, and selector 34
// over a project without a block.
#include "prrt_fixture.h"

#include "setup.h"
#include "setupdialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QTimer>

namespace {

using namespace prrttest;

TEST(Setup, ChangesDecideBetweenRebuildAndReevaluation)
{
    struct Case {
        const char* what;
        void (*change)(RtPrefs&);
        bool answer;
        LONG version;
        bool rebuild, reevaluate;
    } const cases[] = {
        {"quick transparency", [](RtPrefs& p) { p.quickTransparency = 1; }, false, 0x60000, true, false},
        {"decision on 6.0", [](RtPrefs& p) { p.decision = kRtDecideAllRealtime; }, false, 0x60000, false, true},
        {"decision on 5.1", [](RtPrefs& p) { p.decision = kRtDecideAllRealtime; }, false, 0x50100, true, false},
        {"re-evaluation asked", [](RtPrefs&) {}, true, 0x50000, true, false},
        {"colour space", [](RtPrefs& p) { p.colourSpace = kRtRgbEmulation; }, false, 0x50000, false, false},
    };
    for (const Case& c : cases) {
        RtPrefs after;
        c.change(after);
        const RtSetupOutcome out = DecideSetup(RtPrefs{}, after, c.answer, c.version);
        EXPECT_EQ(out.rebuild, c.rebuild) << c.what;
        EXPECT_EQ(out.reevaluate, c.reevaluate) << c.what;
    }
    EXPECT_EQ(HostVersionCode(1), 0x50000);
    EXPECT_EQ(HostVersionCode(2), 0x50100);
    EXPECT_EQ(HostVersionCode(3), 0x60000);
}

bool IsChecked(const RtSetupDialog& dialog, int id) { return dialog.ItemAs<QAbstractButton>(id)->isChecked(); }

TEST(Setup, TheDialogShowsAndTakesTheValues)
{
    RtSetupValues values;
    values.options.bufferStatus = 1;
    values.overlayQuality = 1;
    values.hideDecision = true;
    RtSetupDialog dialog(values);
    dialog.Start();
    dialog.show();
    EXPECT_TRUE(IsChecked(dialog, kSetupBufferStatus));
    EXPECT_TRUE(IsChecked(dialog, kSetupStopAtDrop));
    EXPECT_FALSE(IsChecked(dialog, kSetupMonitorOut));
    EXPECT_TRUE(IsChecked(dialog, kSetupYCbCr));
    EXPECT_TRUE(IsChecked(dialog, kSetupMid));
    EXPECT_TRUE(IsChecked(dialog, kSetupStandard));
    EXPECT_FALSE(dialog.Item(kSetupDecision)->isVisible()) << "the board decides by the DV pass-through";
    EXPECT_FALSE(dialog.Item(kSetupAllRealtime)->isVisible());
    QDir().mkpath(SETUP_TEST_OUTPUT);
    EXPECT_TRUE(dialog.grab().save(QString(SETUP_TEST_OUTPUT) + "/prrt_setup.png"));

    dialog.ItemAs<QAbstractButton>(kSetupRgbEmulation)->click();
    dialog.ItemAs<QAbstractButton>(kSetupLow)->click();
    dialog.ItemAs<QAbstractButton>(kSetupQuickResponse)->click();
    dialog.ItemAs<QAbstractButton>(kSetupStopAtDrop)->click();
    dialog.Send(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(values.options.colourSpace, DWORD(kRtRgbEmulation));
    EXPECT_EQ(values.options.performance, DWORD(kRtQuickResponse));
    EXPECT_EQ(values.options.stopAtFrameDrop, 0u);
    EXPECT_EQ(values.overlayQuality, 2);
}

class SetupSelectorTest : public ModuleTest {};

// Answers the dialog selector 34 shows: clicks the given controls, then OK.
void AnswerDialog(std::vector<int> clicks)
{
    QTimer::singleShot(0, [clicks] {
        auto* dialog = dynamic_cast<RtSetupDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        for (const int id : clicks)
            dialog->ItemAs<QAbstractButton>(id)->click();
        dialog->Send(WM_COMMAND, IDOK, 0);
    });
}

TEST_F(SetupSelectorTest, AProjectWithoutABlockGetsTheDefaultsAndOnlyTransparencyRebuilds)
{
    ASSERT_EQ(host->StartUp(), kPlayDone);
    HostSetupRecord record{};
    // Only the overlay quality: no rebuild, the ini value written.
    AnswerDialog({kSetupLow});
    ASSERT_EQ(host->Call(34, &record), kPlayDone);
    ASSERT_TRUE(record.prefs);
    RtPrefs stored;
    ASSERT_TRUE(DecodePrefs(record.prefs, stored));
    RtPrefs defaults;
    defaults.tagged = TRUE;
    EXPECT_TRUE(stored == defaults) << "stop at frame drop on, every other option off";
    EXPECT_EQ(GetPrivateProfileInt("Premiere", "OverlayQuality", -1, "tirvane.ini"), 2u);

    AnswerDialog({kSetupQuickTransparency});
    EXPECT_EQ(host->Call(34, &record), kPlayRebuild);
    ASSERT_TRUE(DecodePrefs(record.prefs, stored));
    EXPECT_EQ(stored.quickTransparency, 1u);
    host->Services().memory->dispose(record.prefs);
    host->ShutDown();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
