// The transition and fade commands of the timeline: a transition at the
// cut nearest the position, from or to the position, fades to and from a
// colour clip, the transition menu (settings, render, copy, paste, delete),
// rendering every effect, and one transition on every cut.
#include "koedit/timelinewindow.h"

#include "koedit/colorclip.h"
#include "koedit/transitiondialog.h"
#include "timelineids.h"

#include <QApplication>
#include <QCursor>

#include <memory>

namespace koedit {

namespace {

// The wait cursor for the length of a render.
struct WaitCursor {
    // Qt stacks override cursors, so each set needs its own restore; doing this in the destructor
    // covers early returns too.
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// A successful AddTransition takes ownership of the effect it is given, so callers hand it a copy
// and keep their own record. Null stays null and means no effect was supplied.
std::unique_ptr<CEffectParam> CopyOf(const CEffectParam* effect)
{
    if (!effect)
        return nullptr;
    auto copy = std::make_unique<CEffectParam>();
    copy->CopyFrom(*effect);
    return copy;
}

// The colour travels as a clip name: Fade passes the returned string to the ordinary clip
// insertion instead of a settings object. Only the first colour is set, the rest keep their
// defaults.
std::string SolidColorName(LONG color)
{
    ColorClipSettings settings;
    settings.colors[0] = static_cast<COLORREF>(color);
    return FormatColorClipName(settings);
}

} // namespace

// StopPlayback pumps the event queue while it waits, so a command can arrive in the middle of a
// stop; m_stopping refuses it.
bool TimelineWindow::TransitionCommandAllowed() const { return !m_stopping && !host_->TitleEditorOpen(); }

void TimelineWindow::AfterTransitionEdit(LONG position)
{
    m_sequence.GoToFrame(position);
    Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
    AfterEdit();
}

void TimelineWindow::SetCrossFadeLevels(LONG k, bool onA, bool onB)
{
    m_sequence.RestoreTransitionLevelPoints(k, onA, onB, 0xFFFF, 0xFFFF);
}

// Returns the index of the new transition, or -1 with the undo snapshot dropped again. On failure
// the unique_ptr still owns the effect and frees it. Callers must not take a snapshot of their
// own.
LONG TimelineWindow::JoinAtCut(LONG a, LONG offset, DWORD length, std::unique_ptr<CEffectParam> effect)
{
    host_->TakeUndoSnapshot();
    const LONG t = m_sequence.AddTransition(a, offset, length, effect.get());
    if (t < 0) {
        host_->DropUndoSnapshot();
        return -1;
    }
    effect.release(); // the timeline holds it now
    SetCrossFadeLevels(t, transitionDefaults_.audioFadeOutFromA != 0, transitionDefaults_.audioFadeInToB != 0);
    return t;
}

// The range is read back from the timeline instead of being computed from the requested length,
// because callers may pass 0 as the length or let the dialog change it first.
void TimelineWindow::GoToNewTransition(LONG t, bool toEnd)
{
    LONG start = 0, end = 0;
    m_sequence.GetTransitionRange(t, &start, &end);
    AfterTransitionEdit(toEnd ? end : start);
}

void TimelineWindow::AfterRender(bool rendered)
{
    if (rendered)
        host_->RestartOverlayPreview();
}

// Adds at the cut TransitionCutAt picks for the position. With Ctrl held the settings dialog
// follows, and the transition is rendered only if that is accepted; cancelling leaves it in place,
// unrendered.
void TimelineWindow::AddTransitionHere(DWORD length, const CEffectParam* effect, Qt::KeyboardModifiers mods)
{
    LONG p = 0, k = -1;
    if (!TransitionCommandAllowed() || !StopAtMainEntry(&p, &k) || k < 0)
        return;
    DWORD d = 0;
    const LONG s = m_sequence.GetMainEntryStart(k, &d);
    const LONG a = TransitionCutAt(k, static_cast<LONG>(m_sequence.GetMainCount()), p, s, static_cast<LONG>(d));
    if (a < 0)
        return;
    const LONG t = JoinAtCut(a, -1, length, CopyOf(effect));
    if (t < 0)
        return;
    if (mods & Qt::ControlModifier) {
        // EditTransitionSettings works on the menu's transition, so the new index has to be stored
        // there first.
        m_menuTransition = t;
        if (EditTransitionSettings()) {
            WaitCursor wait;
            AfterRender(RenderedNow(t));
        }
    }
    GoToNewTransition(t, false);
}

// Position and entry are read only after the stop, since a running play would still move them.
// True does not promise an entry: k can be negative, and callers must check it. On false neither
// output is written.
bool TimelineWindow::StopAtMainEntry(LONG* p, LONG* k)
{
    if (m_stopping)
        return false;
    StopPlayback(false);
    *p = CurrentFrame();
    *k = MainEntryAtPosition();
    return true;
}

void TimelineWindow::TransitionFromHere()
{
    LONG p = 0, k = -1;
    if (!StopAtMainEntry(&p, &k) || k < 0 || k >= static_cast<LONG>(m_sequence.GetMainCount()) - 1)
        return;
    // The offset counts from the start of entry k: with the entry at 100 and the position at 130
    // it is 30. The last entry was refused above because it has no successor to join.
    const LONG t = JoinAtCut(k, p - m_sequence.GetMainEntryStart(k), 0, nullptr);
    if (t >= 0)
        GoToNewTransition(t, false);
}

void TimelineWindow::TransitionToHere()
{
    LONG p = 0, k = -1;
    if (!StopAtMainEntry(&p, &k) || k <= 0)
        return;
    const LONG s = m_sequence.GetMainEntryStart(k);
    if (p == s)
        return;
    DWORD previous = 0;
    m_sequence.GetMainEntryStart(k - 1, &previous);
    const LONG d = p - s, l = static_cast<LONG>(previous);
    // The offset lies in the previous entry, as far before its end as the position lies past the
    // cut. With l = 100 and d = 30 it is 70; with d = 120 the previous entry is too short and the
    // offset is 0.
    const LONG t = JoinAtCut(k - 1, d > l ? 0 : l - d, 0, nullptr);
    if (t >= 0)
        GoToNewTransition(t, true);
}

void TimelineWindow::FadeIn(LONG length) { Fade(true, length); }

void TimelineWindow::FadeOut(LONG length) { Fade(false, length); }

// Places a colour clip of n frames beside the entry and joins the two with a transition of the
// same length. If either step fails, the timeline is put back and the snapshot dropped.
void TimelineWindow::Fade(bool atStart, LONG length)
{
    LONG p = 0, k = -1;
    if (!TransitionCommandAllowed() || !StopAtMainEntry(&p, &k) || k < 0)
        return;
    DWORD d = 0;
    const LONG s = m_sequence.GetMainEntryStart(k, &d);
    // -1: from the entry's start to the position, or from there to its end.
    const bool toPosition = length == -1;
    // For an entry at 100 with 50 frames and the position at 120, a fade-in takes 20 frames and a
    // fade-out 30. A fade-in at the very start of the entry gives 0 and does nothing.
    LONG n = !toPosition ? length : atStart ? p - s : s + static_cast<LONG>(d) - p;
    if (n <= 0)
        return;
    n = std::min(n, static_cast<LONG>(d));
    // The colour clip goes in front of the entry for a fade-in, behind it
    // for a fade-out.
    const LONG colour = atStart ? k : k + 1;
    const bool append = colour == static_cast<LONG>(m_sequence.GetMainCount());
    const std::string name =
        SolidColorName(atStart ? transitionDefaults_.fadeInColor : transitionDefaults_.fadeOutColor);
    host_->TakeUndoSnapshot();
    const EngineResult placed = append ? AppendMainClipByKind(name, 0, static_cast<DWORD>(n), nullptr)
                                       : InsertMainClipByKind(colour, name, 0, static_cast<DWORD>(n));
    if (!placed) {
        host_->DropUndoSnapshot();
        return;
    }
    // Index k is right both ways. After a fade-in's insertion k is the colour clip and k + 1 the
    // entry; for a fade-out k is still the entry and k + 1 the colour clip.
    const LONG t = m_sequence.AddTransition(k, -1, static_cast<DWORD>(n), nullptr);
    if (t < 0) {
        (void)m_sequence.RemoveMainEntry(colour); // takes back the clip just placed
        host_->DropUndoSnapshot();
        return;
    }
    // Links are adjusted only once the transition exists, so the failure path above has none to
    // undo. An appended clip has no entries behind it to shift.
    if (!append)
        LinksInserted(kClipMainAV, colour);
    const bool audio = (atStart ? transitionDefaults_.audioFadeIn : transitionDefaults_.audioFadeOut) != 0;
    // The sound belongs to the entry, not the colour clip: that is side B in a fade-in and side A
    // in a fade-out.
    SetCrossFadeLevels(t, !atStart && audio, atStart && audio);
    if (atStart) {
        AfterTransitionEdit(toPosition ? p + 1 : m_sequence.GetMainEntryStart(k + 1));
        return;
    }
    DWORD in = 0, out = 0;
    m_sequence.GetMainEntryInfo(k, nullptr, &in, &out);
    // The start s read before the edit still holds, because a fade-out puts its clip behind the
    // entry.
    AfterTransitionEdit(toPosition ? p : s + static_cast<LONG>(out - in));
}

// Returns true only when the dialog was accepted and the changes applied. The index is checked
// against the current count because it may date from an earlier menu.
bool TimelineWindow::EditTransitionSettings()
{
    const LONG t = m_menuTransition;
    if (m_stopping || t < 0 || t >= m_sequence.GetTransitionCount())
        return false;
    std::vector<std::string> names;
    m_sequence.GetTransitionEffectNames(names);
    const DWORD oldLength = m_sequence.GetTransitionLength(t);
    std::string chosen;
    LONG length = static_cast<LONG>(oldLength);
    if (!host_->RunTransitionDialog(names, m_sequence, t, m_sequence.GetTransitionEffectName(t), chosen, length))
        return false;
    host_->TakeUndoSnapshot();
    m_sequence.DiscardRenderedTransition(t);
    (void)m_sequence.SetTransitionEffectName(t, chosen); // t was checked above
    LONG start = 0, end = 0;
    // Titles are invalidated over the old range, and again over the new one if the length changes;
    // a shortened transition would otherwise leave stale titles where it used to reach.
    m_sequence.GetTransitionRange(t, &start, &end);
    m_sequence.InvalidateTitlesInRange(start, end, 0, 0, 0, 0);
    if (static_cast<DWORD>(length) != oldLength) {
        (void)m_sequence.SetTransitionLength(t, static_cast<DWORD>(length)); // t was checked above
        m_sequence.GetTransitionRange(t, &start, &end);
        m_sequence.InvalidateTitlesInRange(start, end, 0, 0, 0, 0);
    }
    m_sequence.GoToFrame(CurrentFrame());
    RedrawAll();
    AfterEdit();
    return true;
}

// The outputs are written only on OK, so after a cancel the caller's length and name are
// unchanged.
bool TimelineHost::RunTransitionDialog(const std::vector<std::string>& names, CMltAvi& engine, LONG index,
                                       const std::string& current, std::string& chosen, LONG& length)
{
    TransitionDialog dialog(nullptr, GetVideoFlags());
    dialog.names = &names;
    dialog.chosenName = current;
    dialog.index = index;
    dialog.engine = &engine;
    dialog.duration = length;
    if (dialog.DoModal() != IDOK)
        return false;
    chosen = dialog.chosenName;
    length = dialog.duration;
    return true;
}

bool TimelineWindow::RenderedNow(LONG t)
{
    // A run the plug-in refused answers TRUE but wrote and showed nothing.
    return m_sequence.RenderTransition(t, TRUE).Ok() && m_sequence.GetTransitionView(t)->rendered;
}

// Rendering takes no undo snapshot and marks the project modified only on success. The inner block
// ends the wait cursor before the strip is refreshed.
void TimelineWindow::RenderMenuTransition()
{
    if (m_stopping || m_menuTransition < 0)
        return;
    StopPlayback(false);
    {
        WaitCursor wait;
        const bool rendered = RenderedNow(m_menuTransition);
        if (rendered)
            host_->MarkModified();
        AfterRender(rendered);
    }
    LONG start = 0, end = 0;
    m_sequence.GetTransitionRange(m_menuTransition, &start, &end);
    m_sequence.GoToFrame(start);
    Refresh(0, static_cast<LONG>(geometry_.FirstFrame()));
}

void TimelineWindow::RenderAllEffects()
{
    if (m_stopping || !HasTimeline())
        return;
    StopPlayback(false);
    {
        WaitCursor wait;
        AfterRender(m_sequence.RenderPendingEffects().Ok());
    }
    AfterTransitionEdit(CurrentFrame());
}

void TimelineWindow::DeleteMenuTransition()
{
    if (m_stopping || m_menuTransition < 0)
        return;
    StopPlayback(false);
    host_->TakeUndoSnapshot();
    if (!m_sequence.RemoveTransition(m_menuTransition).Ok()) {
        host_->DropUndoSnapshot();
        return;
    }
    // The index now names nothing, or a different transition; -1 makes the menu commands refuse
    // until the next hit.
    m_menuTransition = -1;
    AfterTransitionEdit(CurrentFrame());
}

void TimelineWindow::CopyMenuTransition()
{
    const auto view = m_sequence.GetTransitionView(m_menuTransition);
    // Returning here leaves an earlier copy intact, so it can still be pasted.
    if (!view || !view->record)
        return;
    m_transitionClipValid = true;
    m_transitionClipLength = view->length;
    m_defaultTransition.CopyFrom(*view->record);
}

bool TimelineWindow::CanPasteTransition()
{
    return m_transitionClipValid && m_sequence.IsCurrentClipFreeOfTransitions();
}

void TimelineWindow::PasteTransition()
{
    if (m_transitionClipValid)
        AddTransitionHere(m_transitionClipLength, &m_defaultTransition);
}

// One snapshot covers the whole run, so a single undo takes back all the transitions.
void TimelineWindow::SetTransitionOnAllCuts(DWORD length, const CEffectParam* effect)
{
    if (!TransitionCommandAllowed())
        return;
    const LONG count = static_cast<LONG>(m_sequence.GetMainCount());
    if (count < 2)
        return;
    StopPlayback(false);
    host_->TakeUndoSnapshot();
    int added = 0;
    // Cut a lies between entries a and a + 1, so four entries give cuts 0 to 2.
    for (LONG a = 0; a <= count - 2; ++a) {
        // Each transition needs its own copy because the timeline keeps it; a cut that refuses is
        // skipped and its copy freed.
        std::unique_ptr<CEffectParam> copy = CopyOf(effect);
        const LONG t = m_sequence.AddTransition(a, -1, length, copy.get());
        if (t < 0)
            continue;
        copy.release();
        SetCrossFadeLevels(t, transitionDefaults_.audioFadeOutFromA != 0, transitionDefaults_.audioFadeInToB != 0);
        ++added;
    }
    if (added == 0) {
        host_->DropUndoSnapshot();
        return;
    }
    AfterTransitionEdit(CurrentFrame());
}

// The menu's transition changes only on a hit; a miss keeps the previous index.
bool TimelineWindow::HitTransitionForMenu(QPoint point)
{
    if (point.x() <= kHeaderWidth || !HasTimeline())
        return false;
    const RowBand band = geometry_.EntryBand(kTrackTransitions);
    if (point.y() < band.top || point.y() > band.bottom)
        return false;
    LONG k = -1;
    const auto f = static_cast<LONG>(geometry_.XToFrame(point.x()));
    if (!m_sequence.FindTransitionAt(f, &k))
        return false;
    m_menuTransition = k;
    LONG start = 0, end = 0;
    m_sequence.GetTransitionRange(k, &start, &end);
    const int left = geometry_.ItemLeft(static_cast<DWORD>(start));
    // A QRect built from two points includes both corners, hence the - 1. The max keeps a narrow
    // transition visible: with left and ItemRight both 200, the right edge is 200 and the frame
    // one pixel wide.
    SetDragRect(QRect(QPoint(left, band.top),
                      QPoint(std::max(left + 1, geometry_.ItemRight(static_cast<DWORD>(end) + 1)) - 1, band.bottom)));
    return true;
}

} // namespace koedit
