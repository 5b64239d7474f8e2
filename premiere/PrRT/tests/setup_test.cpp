// The setup: what a change of the options sets off, the dialog offscreen
// (a screenshot) with the values it starts from and takes, and selector 34
// over a project without a block.
#include "prrt_fixture.h"

#include "setup.h"
#include "setupdialog.h"
#include "moduleinstance.h"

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
        // Applied to a copy of the defaults, which also serve as the state before, so each case
        // differs in one option or, where re-evaluation is asked for, in none.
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
        // The same change of decision leads to a re-evaluation on 6.0 and to a full rebuild on
        // 5.1; a new colour space needs neither.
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
    // The dialog writes the accepted values back into this object, so it has to outlive the
    // dialog.
    RtSetupValues values;
    values.options.bufferStatus = 1;
    values.overlayQuality = 1;
    values.hideDecision = true;
    RtSetupDialog dialog(values);
    dialog.Start();
    // Qt reports a child as visible only once its window is shown, so without this the two
    // hidden-control checks would pass for any dialog.
    dialog.show();
    EXPECT_TRUE(IsChecked(dialog, kSetupBufferStatus));
    EXPECT_TRUE(IsChecked(dialog, kSetupStopAtDrop));
    EXPECT_FALSE(IsChecked(dialog, kSetupMonitorOut));
    EXPECT_TRUE(IsChecked(dialog, kSetupYCbCr));
    EXPECT_TRUE(IsChecked(dialog, kSetupMid));
    EXPECT_TRUE(IsChecked(dialog, kSetupStandard));
    EXPECT_FALSE(dialog.Item(kSetupDecision)->isVisible()) << "the board decides by the DV pass-through";
    EXPECT_FALSE(dialog.Item(kSetupAllRealtime)->isVisible());
    // Saving an image does not create its folder.
    QDir().mkpath(SETUP_TEST_OUTPUT);
    EXPECT_TRUE(dialog.grab().save(QString(SETUP_TEST_OUTPUT) + "/prrt_setup.png"));

    dialog.ItemAs<QAbstractButton>(kSetupRgbEmulation)->click();
    dialog.ItemAs<QAbstractButton>(kSetupLow)->click();
    dialog.ItemAs<QAbstractButton>(kSetupQuickResponse)->click();
    // This box starts checked from the defaults, so one click clears it and the stored option
    // becomes 0.
    dialog.ItemAs<QAbstractButton>(kSetupStopAtDrop)->click();
    dialog.Send(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(values.options.colourSpace, DWORD(kRtRgbEmulation));
    EXPECT_EQ(values.options.performance, DWORD(kRtQuickResponse));
    EXPECT_EQ(values.options.stopAtFrameDrop, 0u);
    // The quality counts downwards: the middle button stood for 1 at the start, and the low one
    // gives 2.
    EXPECT_EQ(values.overlayQuality, 2);
}

class SetupSelectorTest : public ModuleTest {};

// Answers the dialog selector 34 shows: clicks the given controls, then OK.
void AnswerDialog(std::vector<int> clicks)
{
    // Has to be called before the selector, which blocks in the modal dialog: the timer fires in
    // that dialog's own event loop. The clicks are captured by value because this function has
    // returned by then.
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
    // A null prefs pointer is the project without a block; the first call allocates one and leaves
    // it in the record for the calls that follow.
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
    // Starts from the block the first call stored, so quick transparency is the only option that
    // changes.
    EXPECT_EQ(host->Call(34, &record), kPlayRebuild);
    ASSERT_TRUE(DecodePrefs(record.prefs, stored));
    EXPECT_EQ(stored.quickTransparency, 1u);

    // Only the real-time decision, on a 6.0 host: the host re-evaluates the
    // whole timeline instead of rebuilding it.
    AnswerDialog({kSetupAllRealtime});
    EXPECT_EQ(host->Call(34, &record), kPlayDone);
    EXPECT_EQ(host->invalidated, (std::vector<std::pair<LONG, LONG>>{{0, kOpenEnd}}));
    // The block belongs to the caller once the selector returns, and it goes back through the
    // host's memory functions.
    host->Services().memory->dispose(record.prefs);
    host->ShutDown();
}

TEST_F(SetupSelectorTest, AChangedBoardAsksForTheRebuildOnceAndTheSetupRebuilds)
{
    ASSERT_EQ(host->StartUp(), kPlayDone);
    // With the notice set the selector gives its message and returns without opening the dialog,
    // so no answer is queued with AnswerDialog.
    RtInstance().shared.SetRebuildNotice(TRUE);
    HostSetupRecord record{};
    EXPECT_EQ(host->Call(34, &record), kPlayRebuild);
    const std::vector<DialogRecord> dialogs = TakeDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "Rebuild timeline.");
    // The notice is cleared by being given, which keeps a second call from asking again.
    EXPECT_FALSE(RtInstance().shared.RebuildNotice());
    EXPECT_FALSE(record.prefs) << "no dialog, no block";
    host->ShutDown();
}

TEST_F(SetupSelectorTest, OpeningATimelineAdoptsTheProjectsBlockAndRefreshesItsEntryWords)
{
    ASSERT_EQ(host->StartUp(), kPlayDone);
    const auto* own = static_cast<const BYTE*>(host->RegisteredBlock(0x54534C58));
    ASSERT_TRUE(own);
    // Copies the word out, as a byte block promises no alignment for a DWORD.
    const auto word = [](const void* block, std::size_t at) {
        DWORD v = 0;
        std::memcpy(&v, static_cast<const BYTE*>(block) + at, 4);
        return v;
    };
    EXPECT_EQ((std::vector<DWORD>{word(own, 60), word(own, 64), word(own, 68)}), (std::vector<DWORD>{4, 5, 6}));

    RtPrefs project;
    project.tagged = TRUE;
    project.stopAtFrameDrop = 0;
    project.performance = kRtQuickResponse;
    RtPrefsBytes block = EncodePrefs(project);
    // Fills the entry words at 12, 16 and 52 with junk, as a block saved in an earlier session may
    // hold stale ones. The 1, 2 and 3 found below must then have been written by the open, and the
    // junk must not make the block invalid.
    std::memset(block.data() + 12, 0xEE, 8);
    std::memset(block.data() + 52, 0xEE, 4);
    // The host keeps this pointer and the module writes through it, so block has to stay in place
    // until the pointer is taken back at the end.
    host->SetProjectPrefs(block.data());
    void* list = nullptr;
    ASSERT_EQ(host->OpenTimeline(&list), kPlayDone);
    EXPECT_EQ((std::vector<DWORD>{word(block.data(), 12), word(block.data(), 16), word(block.data(), 52)}),
              (std::vector<DWORD>{1, 2, 3}));
    EXPECT_EQ(RtInstance().Prefs().stopAtFrameDrop, 0u) << "the project's options are the module's from the open on";
    EXPECT_EQ(RtInstance().Prefs().performance, DWORD(kRtQuickResponse));
    host->Close(list);
    host->SetProjectPrefs(nullptr);
    host->ShutDown();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt needs the application object before any widget exists, and the tests here build and run
    // dialogs. Qt and then GoogleTest each remove the arguments they know.
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
