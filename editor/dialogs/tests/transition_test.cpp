// The transition dialog over a timeline engine with the real plug-ins: the
// chosen variant's parameters in the engine, Cancel putting the record back,
// a free record edited in the dialog's own copy, and the duration rules.
#include "avitest.h"
#include "mediatest.h"

#include "koedit/transitiondialog.h"
#include "kova/qttestsupport.h"
#include "platform/window.h"

#include <QApplication>
#include <QAbstractButton>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>

namespace koedit {
namespace {

// ReadFrames cuts the tape into pieces of this size, the length of one 525-line DV frame, and
// SetUp expects 30 of them.
constexpr std::size_t kFrameSize = 120000;

// Every test starts from the same timeline: one 30-frame clip loaded twice, with a 10-frame "Basic
// - Slide" at transition index 0. GoogleTest builds a new fixture for each test, so an engine
// changed by one test never reaches the next.
class TransitionDialogTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        const auto frames = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("tape.dv"), false, 1), kFrameSize);
        ASSERT_EQ(frames.size(), 30u);
        clip = Folders().Path("a.avi");
        ASSERT_NE(mediatest::WriteClipFile(clip, frames), 0u);
        // Frames 0 to 29 are the whole clip. Loading it twice gives the timeline a cut between two
        // clips for the transition to lie on.
        ASSERT_TRUE(engine.LoadMainEntry(clip, 0, 29, FALSE));
        ASSERT_TRUE(engine.LoadMainEntry(clip, 0, 29, FALSE));
        auto* record = new CEffectParam;
        record->Set("Basic - Slide", FALSE, 10, 720, 480, 24, 14, 672, 452);
        record->SetParamBlock(Params("Basic - Slide"), Size("Basic - Slide"));
        ASSERT_EQ(engine.AddTransition(0, -1, 10, record), 0);
        engine.GetTransitionEffectNames(names);
        // Checked before the cross-fade is appended, because that entry alone would make the list
        // non-empty and hide plug-ins that gave no names.
        ASSERT_FALSE(names.empty());
        // The host's own cross-fade has no parameters of its own.
        names.push_back(kDissolveName);
    }

    DWORD Size(const std::string& name) { return static_cast<DWORD>(engine.GetTransitionParamSize(name)); }
    // Returns a raw array of exactly Size(name) bytes, filled by the engine. The check is an
    // EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a value.
    BYTE* Params(const std::string& name)
    {
        auto* block = new BYTE[Size(name)];
        EXPECT_TRUE(engine.GetTransitionParams(name, block));
        return block;
    }
    // Looks the record up anew on each call and copies its bytes, so a block kept from before an
    // edit can be compared with the one the engine holds later.
    std::vector<BYTE> EngineBlock()
    {
        const CEffectParam* r = engine.GetTransitionView(0)->record;
        return {r->GetBlock(), r->GetBlock() + r->GetBlockSize()};
    }
    // The fields are the dialog's input and have to be set before Start. Index 0 edits the
    // transition in the timeline, while -1 stands for a free record that lies in no timeline. The
    // duration of 10 matches the record added in SetUp.
    void Open(TransitionDialog& d, const std::string& chosen, LONG index)
    {
        d.names = &names;
        d.chosenName = chosen;
        d.index = index;
        d.engine = &engine;
        d.duration = 10;
        d.Start();
    }
    static void Select(TransitionDialog& d, const std::string& name)
    {
        auto* list = d.ItemAs<QListWidget>(TransitionDialog::IDC_TYPES);
        // The match is exact because "Basic - Slide" is also the beginning of "Basic - Slide
        // (Under Scan)". A failed ASSERT here leaves only this helper, and the calling test runs
        // on.
        const auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        list->setCurrentItem(found.front());
    }

    std::string clip;
    CMltAvi engine;
    // Open gives the dialog a pointer to this list, so it has to outlive the dialog.
    std::vector<std::string> names;
};

TEST_F(TransitionDialogTest, ChosenNameSelectsTheFirstEntryBeginningWithIt)
{
    TransitionDialog d(nullptr, {});
    Open(d, "Basic - Slide", 0);
    auto* list = d.ItemAs<QListWidget>(TransitionDialog::IDC_TYPES);
    ASSERT_NE(list->currentItem(), nullptr);
    // Sorted: "Basic - Slide" before "Basic - Slide (Under Scan)".
    EXPECT_EQ(list->currentItem()->text().toStdString(), "Basic - Slide");
    EXPECT_TRUE(d.Item(TransitionDialog::IDC_CONFIG)->isEnabled());
    // The empty options leave both flags false, so ten frames are shown with ':' before the frame
    // digits.
    EXPECT_EQ(d.ItemText(TransitionDialog::IDC_DURATION).toStdString(), "00:00:00:10");
    kova::test::SaveScreenshot(&d, KOEDIT_TEST_OUTPUT "/editor-transitions", "transitiondialog.png");
}

TEST_F(TransitionDialogTest, VariantsChangeTheEngineAndCancelPutsTheRecordBack)
{
    // Taken before the dialog opens, since choosing a variant writes into the engine's record at
    // once.
    const std::vector<BYTE> before = EngineBlock();
    TransitionDialog d(nullptr, {});
    Open(d, "Basic - Slide", 0);
    Select(d, "Basic - Box");
    const std::vector<BYTE> box = EngineBlock();
    EXPECT_EQ(box.size(), Size("Basic - Box"));
    EXPECT_NE(box, before);
    // No parameters of its own: the block stays, Config is off.
    Select(d, kDissolveName);
    EXPECT_EQ(EngineBlock(), box);
    EXPECT_FALSE(d.Item(TransitionDialog::IDC_CONFIG)->isEnabled());
    EXPECT_EQ(d.chosenName, kDissolveName);
    // Two choices were made by now and the last one left the Box block in place. Cancel therefore
    // has to go back to the record as it was on opening, not just undo the latest choice.
    QTest::mouseClick(d.Item(IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(d.result(), IDCANCEL);
    EXPECT_EQ(EngineBlock(), before);
    EXPECT_EQ(engine.GetTransitionEffectName(0), "Basic - Slide");
}

TEST_F(TransitionDialogTest, FreeRecordTakesTheChoiceOnlyInItsCopy)
{
    const std::vector<BYTE> before = EngineBlock();
    TransitionDialog d(nullptr, {});
    Open(d, "Basic - Slide", -1);
    Select(d, "Basic - Stripe");
    // Checked before OK is clicked: the dialog's copy follows the selection itself.
    EXPECT_EQ(d.record.GetBlockSize(), Size("Basic - Stripe"));
    QTest::mouseClick(d.Item(IDOK), Qt::LeftButton);
    EXPECT_EQ(d.result(), IDOK);
    EXPECT_EQ(d.record.GetName(), "Basic - Stripe");
    // Transition 0 is still in the timeline and is also a slide. Comparing it after OK shows that
    // neither the choice nor the acceptance touched it.
    EXPECT_EQ(EngineBlock(), before);
}

TEST_F(TransitionDialogTest, DurationTypedAndStepped)
{
    // "0" is raised to the minimum of 1. "1:00" is read from the right as 1 second and 0 frames,
    // so 30. Drop-frame counting skips the numbers ;00 and ;01 at the start of minute 1, so
    // 00:01:00;02 is 60 * 30 + 2 - 2 = 1800.
    struct Case {
        const char* typed;
        LONG frames;
        const char* shown;
    } const cases[] = {{"0", 1, "00:00:00;01"}, {"1:00", 30, "00:00:01;00"}, {"00:01:00;02", 1800, "00:01:00;02"}};
    for (const Case& c : cases) {
        // Drop-frame time code: ';' before the frames.
        TransitionDialog d(nullptr, {false, true});
        Open(d, "Basic - Slide", 0);
        d.SetItemText(TransitionDialog::IDC_DURATION, c.typed);
        // Setting the text does not move the focus, so the notification that makes the dialog read
        // the field is sent by hand.
        d.Send(WM_COMMAND, MAKELONG(TransitionDialog::IDC_DURATION, EN_KILLFOCUS), 0);
        EXPECT_EQ(d.duration, c.frames) << c.typed;
        EXPECT_EQ(d.ItemText(TransitionDialog::IDC_DURATION).toStdString(), c.shown) << c.typed;
    }
    // One step with Shift is a second; a step down never goes below 1.
    for (const bool pal : {false, true}) {
        TransitionDialog d(nullptr, {pal, false});
        Open(d, "Basic - Slide", 0);
        auto* spin = d.ItemAs<ui::SpinControl>(TransitionDialog::IDC_DURATION_SPIN);
        SetAsyncKeyState(VK_SHIFT, true);
        spin->StepHeld(1, 0);
        // The key state outlives the call, so it is cleared before the step down, which has to run
        // without Shift.
        SetAsyncKeyState(VK_SHIFT, false);
        EXPECT_EQ(d.duration, 10 + (pal ? 25 : 30));
        // The spin control goes back to 0 after a step: it only reports the direction, and the
        // dialog holds the value.
        EXPECT_EQ(spin->Position(), 0);
        // Starts from 35 on PAL or 40 otherwise and has to stop at 1.
        spin->StepHeld(-1, 9000);
        EXPECT_EQ(d.duration, 1);
    }
}

// Config runs the plug-in's own settings dialog; what it changes there
// reaches the timeline's record, or the dialog's copy of a free record.
TEST_F(TransitionDialogTest, ConfigEditsReachTheRecord)
{
    // The slide's options page: its third direction button (from the right)
    // sets byte 13 of the block to 4.
    constexpr int kFromTheRight = 1025, kPluginOk = 1;
    constexpr std::size_t kDirection = 13;
    // The byte must not be 4 beforehand, or finding 4 afterwards would prove nothing.
    ASSERT_NE(EngineBlock().at(kDirection), 4);
    for (const LONG index : {0, -1}) {
        TransitionDialog d(nullptr, {});
        Open(d, "Basic - Slide", index);
        bool shown = false;
        // Queued before the click because the settings dialog is modal: the click does not return
        // until that dialog closes, and the timer fires inside its event loop. An ASSERT in the
        // lambda leaves only the lambda, so the flag tells the test whether it got through.
        QTimer::singleShot(0, [&] {
            auto* plugin = dynamic_cast<ui::Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(plugin, nullptr);
            ASSERT_NE(plugin, &d);
            const auto pages = plugin->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
            ASSERT_FALSE(pages.isEmpty());
            auto* options = dynamic_cast<ui::Dialog*>(pages.front());
            ASSERT_NE(options, nullptr);
            auto* direction = dynamic_cast<QAbstractButton*>(options->Item(kFromTheRight));
            ASSERT_NE(direction, nullptr);
            direction->click();
            kova::test::SaveScreenshot(plugin, KOEDIT_TEST_OUTPUT "/editor-transitions", "transition-config.png");
            shown = true;
            dynamic_cast<QAbstractButton*>(plugin->Item(kPluginOk))->click();
        });
        QTest::mouseClick(d.Item(TransitionDialog::IDC_CONFIG), Qt::LeftButton);
        ASSERT_TRUE(shown) << index;
        if (index == 0) {
            EXPECT_EQ(EngineBlock().at(kDirection), 4);
        } else {
            // The size is checked first so that byte 13 is known to lie inside the block.
            ASSERT_EQ(d.record.GetBlockSize(), Size("Basic - Slide"));
            EXPECT_EQ(d.record.GetBlock()[kDirection], 4);
        }
    }
}

} // namespace
} // namespace koedit
