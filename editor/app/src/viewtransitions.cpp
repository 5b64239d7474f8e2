/*
 * Binds the timeline's transition, fade, render, jump and clip commands to the timeline window,
 * and offers the dialog for the default transition and the count of unrendered effect frames. The
 * commands sit in a router of their own, linked behind the frame's and owned by a child object of
 * the frame. Handlers that add transitions or fades first hand the project's current edit defaults
 * to the timeline through one shared lambda. Rendering all effects counts the pending frames
 * before and after the run, for the progress total and the closing message.
 */
#include "viewtransitions.h"

#include "koedit/commandids.h"
#include "koedit/timelinewindow.h"
#include "koedit/transitiondialog.h"
#include "mainframe.h"
#include "media/mltavi.h"
#include "platform/ui/commands.h"
#include "platform/ui/progress.h"
#include "projectcommands.h"

#include <QApplication>

namespace koedit {

namespace {

// The router's holder, which goes with its owner.
class TimelineEditCommands : public QObject {
public:
    explicit TimelineEditCommands(QObject* owner) : QObject(owner) {}
    ui::CommandRouter router;
};

// Fade lengths of the submenus: half a second, then 1 to 5 seconds.
LONG FadeLength(int item, bool pal)
{
    static constexpr LONG kNtsc[] = {15, 30, 60, 90, 120, 150};
    static constexpr LONG kPal[] = {12, 25, 50, 75, 100, 125};
    // item must be 0 to 5, as nothing checks it. Item 2 is two seconds: 60 frames, or 50 in PAL.
    // Half a PAL second is cut to 12 frames, since 25 is odd.
    return pal ? kPal[item] : kNtsc[item];
}

bool ShiftAndCtrl()
{
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    return (mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier);
}

} // namespace

// The dialog edits its own copies, and only OK copies record and duration back, so a cancel leaves
// the caller's values untouched and returns false.
bool EditDefaultTransition(CMltAvi& engine, CEffectParam& record, LONG& duration)
{
    std::vector<std::string> names;
    engine.GetTransitionEffectNames(names);
    TransitionDialog dialog(nullptr, GetVideoFlags());
    // The dialog keeps a pointer to this local list, which must live until DoModal returns.
    dialog.names = &names;
    dialog.chosenName = record.GetName();
    dialog.engine = &engine;
    dialog.record.CopyFrom(record);
    dialog.duration = duration;
    if (dialog.DoModal() != IDOK)
        return false;
    record.CopyFrom(dialog.record);
    duration = dialog.duration;
    return true;
}

// Sums the lengths of transitions and titles not yet rendered; an index without a view is skipped.
// Effects are counted one by one, so a 30-frame transition under a 60-frame title gives 90 even
// where they overlap.
LONG PendingEffectFrames(const CMltAvi& engine)
{
    LONG frames = 0;
    for (LONG k = 0; k < engine.GetTransitionCount(); ++k)
        if (const auto t = engine.GetTransitionView(k); t && !t->rendered)
            frames += static_cast<LONG>(t->length);
    for (LONG i = 0; i < static_cast<LONG>(engine.GetTitleCount()); ++i)
        if (const auto t = engine.GetTitleView(i); t && !t->rendered)
            frames += static_cast<LONG>(t->duration);
    return frames;
}

namespace {

// "Render all effects" with a progress window that counts the frames the
// engine reports rendered; the end is said in the status bar.
void RenderAllWithProgress(CMainFrame* frame, TimelineWindow* t)
{
    const LONG total = PendingEffectFrames(t->Sequence());
    // With nothing pending the request still goes to the timeline, but without hook, window or
    // closing message.
    if (total == 0) {
        t->RenderAllEffects();
        return;
    }
    // The hook is in place before the window first lets messages run.
    struct Hook {
        CMainFrame* frame;
        // The hook refers to locals of this function, so it must not outlive it. The destructor
        // removes it on each way out, including an exception.
        ~Hook() { frame->SetFrameShownHook({}); }
    } hook{frame};
    ui::ProgressWindow* shown = nullptr;
    long long done = 0;
    frame->SetFrameShownHook([&](LONG) {
        // Frames reported while the window is still being built find shown null and are not
        // counted.
        if (shown)
            shown->Step(++done);
    });
    ui::ProgressWindow progress(frame, "Render", QString("Rendering %1 frames of effects (Shift+Esc stops)").arg(total),
                                false);
    progress.SetTotal(total);
    shown = &progress;
    t->RenderAllEffects();
    // A second count tells whether the run was complete: if 120 of 300 frames are still pending,
    // the message says stopped and names 120.
    const LONG left = PendingEffectFrames(t->Sequence());
    frame->SetPaneText(0, left == 0 ? QString("Effects rendered: %1 frames.").arg(total)
                                    : QString("Render stopped: %1 frames not rendered.").arg(left));
}

} // namespace

void RouteTimelineEditCommands(CMainFrame* frame, ui::CommandRouter& frameCommands, TimelineWindow& timeline,
                               const ProjectCommands& project)
{
    // The frame deletes the holder along with its children. The handlers keep bare pointers to
    // timeline and project, so both must live as long as a command can arrive.
    auto* holder = new TimelineEditCommands(frame);
    frameCommands.SetNext(&holder->router);
    ui::CommandRouter& commands = holder->router;
    // Read once and copied into the handlers, unlike the edit defaults, so the timeline must have
    // its video standard before this call.
    const bool pal = timeline.Geometry().Pal();
    TimelineWindow* t = &timeline;
    const ProjectCommands* p = &project;
    // Each command follows the edit defaults as they stand when it runs.
    const auto defaults = [t, p] {
        const EditDefaults& d = p->Defaults().values;
        t->SetTransitionDefaults(
            {d.audioFadeOutFromA, d.audioFadeInToB, d.fadeInColor, d.audioFadeIn, d.fadeOutColor, d.audioFadeOut});
        // The lambda's plain return type drops the reference, so callers get a copy that later
        // changes to the project do not touch.
        return d;
    };
    // The key modifiers are read when the command runs. The default transition is only lent to the
    // timeline as a raw pointer.
    const auto transition = [t, p, defaults](DWORD length) {
        defaults();
        t->AddTransitionHere(length, p->Defaults().transition.get(), QApplication::keyboardModifiers());
    };
    const int fps = pal ? 25 : 30;
    commands.On(ID_TRANSITION_HALF_SEC, [transition, pal] { transition(pal ? 12 : 15); });
    const int seconds[] = {ID_TRANSITION_1_SEC, ID_TRANSITION_2_SEC, ID_TRANSITION_3_SEC, ID_TRANSITION_4_SEC,
                           ID_TRANSITION_5_SEC};
    // Captures n by value, since the handler runs long after the loop. For n = 2 the length is 90
    // frames, or 75 in PAL.
    for (int n = 0; n < 5; ++n)
        commands.On(seconds[n], [transition, fps, n] { transition(static_cast<DWORD>(fps * (n + 1))); });
    commands.On(ID_TRANSITION_DEFAULT,
                [transition, p] { transition(static_cast<DWORD>(p->Defaults().values.transitionDuration)); });
    commands.On(ID_TRANSITION_START_HERE, [t, defaults] {
        defaults();
        t->TransitionFromHere();
    });
    commands.On(ID_TRANSITION_END_HERE, [t, defaults] {
        defaults();
        t->TransitionToHere();
    });
    commands.On(ID_TRANSITION_PASTE, [t, defaults] {
        defaults();
        t->PasteTransition();
    });
    commands.OnUpdate(ID_TRANSITION_PASTE, [t](ui::CmdUi& cmd) { cmd.Enable(t->CanPasteTransition()); });
    // Relies on the fade-in ids being consecutive and in the order of FadeLength's table: the
    // half-second id becomes item 0, the five-second id item 5.
    commands.OnRange(ID_FADE_IN_HALF_SEC, ID_FADE_IN_5_SEC, [t, defaults, pal](int id) {
        defaults();
        t->FadeIn(FadeLength(id - ID_FADE_IN_HALF_SEC, pal));
    });
    // The fade-out lengths are no unbroken run of numbers.
    const int fadeOuts[] = {ID_FADE_OUT_HALF_SEC, ID_FADE_OUT_1_SEC, ID_FADE_OUT_2_SEC,
                            ID_FADE_OUT_3_SEC,    ID_FADE_OUT_4_SEC, ID_FADE_OUT_5_SEC};
    // Here the place in the array, not the id, serves as FadeLength's item, so the array must keep
    // the table's order.
    for (int n = 0; n < 6; ++n)
        commands.On(fadeOuts[n], [t, defaults, pal, n] {
            defaults();
            t->FadeOut(FadeLength(n, pal));
        });
    // The default fades only where the entry's edge is free; Shift with Ctrl
    // fades up to (or from) the position.
    commands.On(ID_FADE_IN_DEFAULT, [t, defaults] {
        // The defaults reach the timeline even if the edge turns out to be taken; only the fade is
        // then skipped.
        const EditDefaults d = defaults();
        if (t->Sequence().IsCurrentClipEdgeFree(TRUE))
            t->FadeIn(ShiftAndCtrl() ? -1 : d.fadeInDuration);
    });
    commands.On(ID_FADE_OUT_DEFAULT, [t, defaults] {
        const EditDefaults d = defaults();
        if (t->Sequence().IsCurrentClipEdgeFree(FALSE))
            t->FadeOut(ShiftAndCtrl() ? -1 : d.fadeOutDuration);
    });
    // Does what the default fade does with Shift and Ctrl held, without needing the keys.
    commands.On(ID_FADE_IN_TO_POSITION, [t, defaults] {
        defaults();
        if (t->Sequence().IsCurrentClipEdgeFree(TRUE))
            t->FadeIn(-1);
    });
    commands.On(ID_FADE_OUT_FROM_POSITION, [t, defaults] {
        defaults();
        if (t->Sequence().IsCurrentClipEdgeFree(FALSE))
            t->FadeOut(-1);
    });
    commands.On(ID_TRANSITION_SETTINGS, [t] { t->EditTransitionSettings(); });
    commands.On(ID_TRANSITION_RENDER, [t] { t->RenderMenuTransition(); });
    commands.On(ID_TRANSITION_COPY, [t] { t->CopyMenuTransition(); });
    commands.On(ID_TRANSITION_DELETE, [t] { t->DeleteMenuTransition(); });
    commands.On(ID_RENDER_ALL_EFFECTS, [frame, t] { RenderAllWithProgress(frame, t); });
    // Uses the same default length and record as ID_TRANSITION_DEFAULT, but reads no key modifiers
    // here.
    commands.On(ID_TRANSITION_ON_ALL_CUTS, [t, p, defaults] {
        defaults();
        t->SetTransitionOnAllCuts(static_cast<DWORD>(p->Defaults().values.transitionDuration),
                                  p->Defaults().transition.get());
    });
    commands.On(ID_TIMELINE_PREV_SCENE, [t] { t->JumpToPreviousScene(); });
    commands.On(ID_TIMELINE_NEXT_SCENE, [t] { t->JumpToNextScene(); });
    // The argument gives the direction: 0 for the previous index, 1 for the next.
    commands.On(ID_TIMELINE_PREV_INDEX, [t] { t->JumpToIndex(0); });
    commands.On(ID_TIMELINE_NEXT_INDEX, [t] { t->JumpToIndex(1); });
    commands.On(ID_TIMELINE_RETURN_TO_START, [t] { t->ReturnToPlayStart(); });
    commands.On(ID_CLIP_OPEN_IN_KOVIDEO, [t] { t->OpenClipInKoVideo(); });
    commands.On(ID_EXAUDIO_OPEN_IN_KOAUDIO, [t] { t->OpenExAudioInKoAudio(); });
    commands.On(ID_CLIP_PROPERTIES, [t] { t->ShowClipProperties(); });
    commands.On(ID_EXAUDIO_PROPERTIES, [t] { t->ShowExAudioProperties(); });
}

} // namespace koedit
