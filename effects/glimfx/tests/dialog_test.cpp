// The SoftWipe and SoftSlide settings dialogs on Qt's offscreen platform,
// opened through the manager's EffSetup as the editor's motion page opens
// them: OK writes the phase's block, Cancel leaves it.
#include "fxhost.h"
#include "lpxgui.h"
#include "transitiontest.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Block = std::vector<std::uint32_t>;

// Runs EffSetup and drives the dialog once it shows.
int RunSetup(EffectContext& c, const std::function<void(QDialog*)>& drive)
{
    // EffSetup does not return until the dialog closes, so drive has to end by closing it.
    return kova::transition_test::DriveModal([&] { return EffSetup(&c); }, drive);
}

void Type(QDialog* dialog, const char* text)
{
    // ASSERT_NE returns only from this helper, so after a failure the test goes on to its next
    // step.
    auto* edit = qobject_cast<QLineEdit*>(ZrItemGetHandle(dialog, 1000));
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
}

void Click(QDialog* dialog, int id)
{
    // QAbstractButton covers the check box 1002 as well as OK and Cancel.
    auto* button = qobject_cast<QAbstractButton*>(ZrItemGetHandle(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

TEST(Dialog, OkWritesThePhasesBlockAndCancelLeavesIt)
{
    // Both blocks are compared after each case, which shows that the dialog touches only the block
    // of setupPhase. In the last case 999 is refused and 48 stays, but OK still returns 1.
    struct Case {
        const char* what;
        const char* effect;
        std::int32_t phase;
        const char* typed;
        bool toggleInside;
        int button;
        int result;
        Block in, out; // after the dialog; both start as {size, 48, 0, ...}
        const char* caption;
    } const cases[] = {
        {"wipe, in, OK", "SoftWipe Left", kEffPhaseIn, "120", false, IDOK, 1, {12, 120, 0}, {12, 48, 0},
         "ソフトワイプ設定"},
        {"wipe, out, Cancel", "SoftWipe Up", kEffPhaseOut, "99", false, IDCANCEL, 0, {12, 48, 0}, {12, 48, 0},
         "ソフトワイプ設定"},
        {"slide, out, OK", "SoftSlide Down", kEffPhaseOut, "7", true, IDOK, 1, {16, 48, 0, 0}, {16, 7, 1, 0},
         "ソフトスライド設定"},
        {"slide, out of range kept", "SoftSlide Right", kEffPhaseIn, "999", false, IDOK, 1, {16, 48, 0, 0},
         {16, 48, 0, 0}, "ソフトスライド設定"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DWORD size = EffGetParamSize(c.effect);
        // The size is in bytes and a Block holds 32-bit words: 12 gives 3 for SoftWipe, 16 gives 4
        // for SoftSlide.
        Block in(size / 4), out(size / 4);
        ASSERT_TRUE(EffGetParam(c.effect, in.data()));
        ASSERT_TRUE(EffGetParam(c.effect, out.data()));
        EffectContext context;
        context.inEffectName = context.outEffectName = c.effect;
        // The dialog writes through these pointers into in and out, which must live until RunSetup
        // returns.
        context.inParams = in.data();
        context.outParams = out.data();
        context.setupPhase = c.phase;
        const int result = RunSetup(context, [&](QDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle().toStdString(), c.caption);
            Type(dialog, c.typed);
            if (c.toggleInside)
                Click(dialog, 1002);
            // Saving does not create directories, so the path is made first; the picture has to be
            // taken before the click that closes the dialog.
            QDir().mkpath(KOVA_TEST_OUTPUT_DIR);
            dialog->grab().save(QString(KOVA_TEST_OUTPUT_DIR "/") + c.effect + ".png");
            Click(dialog, c.button);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(in, c.in);
        EXPECT_EQ(out, c.out);
    }
}

TEST(Dialog, EffectsWithoutADialogAnswerAtOnce)
{
    // No drive function runs here, so a dialog opened by mistake would block the test.
    Block block{16, 40, 0, 0};
    EffectContext context;
    context.setupPhase = kEffPhaseIn;
    context.inParams = block.data();
    for (const auto& [effect, answer] : {std::pair{"Blur Dissolve", 1}, std::pair{"Laser Left", 0},
                                         std::pair{"Cut", 0}, std::pair{"Spiral", 0}}) {
        context.inEffectName = effect;
        EXPECT_EQ(EffSetup(&context), answer) << effect;
    }
    // SoftWipe Down has a dialog, so the 0 comes from the null block alone.
    context.inEffectName = "SoftWipe Down";
    context.inParams = nullptr;
    EXPECT_EQ(EffSetup(&context), 0) << "no block to edit";
}

} // namespace
