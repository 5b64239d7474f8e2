// The timeline read as whole records: what the timeline window draws and
// the project file stores, without either reaching into the tracks; and
// the window's settings of the free rows.
#include "media/mltavi.h"

#include "trackentry.h"

using timeline::EditedOrRefused;
using timeline::RefusedPlace;

namespace {

// Serves main and free entries alike, as it only needs the fields they share. The start is passed
// in because a main entry's start follows from the sequence, while a free entry stores its own.
template <class Entry>
CMltAvi::EntryView ViewOf(const Entry& entry, LONG start)
{
    CMltAvi::EntryView view;
    view.path = entry.clip->clipPath;
    view.in = entry.in;
    // The last frame is included: in 5 with duration 10 gives out 14.
    view.out = entry.in + entry.duration - 1;
    view.start = start;
    view.duration = entry.duration;
    // Borrowed, as is the clip below: the view must not outlive the entry or be kept across an
    // edit.
    view.levels = entry.level.get();
    view.clip = entry.clip;
    return view;
}

} // namespace

DWORD CMltAvi::GetRowEntryCount(LONG row) const
{
    switch (row) {
    case kRowMainAV: return GetMainCount();
    case kRowInsertAV: return GetInsertCount();
    case kRowExAudio1:
    case kRowExAudio2: return GetExAudioCount(row - kRowExAudio1);
    // Unknown rows count as empty, which also makes GetRowEntry refuse them.
    default: return 0;
    }
}

std::optional<CMltAvi::EntryView> CMltAvi::GetRowEntry(LONG row, LONG index) const
{
    // The count is 0 for an unknown row, so past this check the row is known to exist and the last
    // branch below can only be the insert row.
    if (index < 0 || static_cast<DWORD>(index) >= GetRowEntryCount(row))
        return std::nullopt;
    // Sound entries return early; the generated and offline marks apply to picture clips and keep
    // their defaults here.
    if (row == kRowExAudio1 || row == kRowExAudio2) {
        const FreeEntry<CSNDThread>& entry = (*rows.ExAudio(row - kRowExAudio1))[index];
        return ViewOf(entry, static_cast<LONG>(entry.start));
    }
    EntryView view;
    const CAVIThread* clip = nullptr;
    if (row == kRowMainAV) {
        // The start is worked out on each call, so a view taken before an edit may show an old
        // position.
        view = ViewOf(mainTrack[index], GetMainEntryStart(index));
        clip = mainTrack[index].clip;
    } else {
        const FreeEntry<CAVIThread>& entry = rows.Insert()[index];
        view = ViewOf(entry, static_cast<LONG>(entry.start));
        clip = entry.clip;
    }
    view.generated = IsGeneratedClip(clip);
    view.offline = IsClipOffline(clip);
    return view;
}

std::optional<CMltAvi::TransitionView> CMltAvi::GetTransitionView(LONG k) const
{
    if (!transitions.Valid(k))
        return std::nullopt;
    const CTransitionList::Entry& t = transitions[k];
    TransitionView view;
    view.a = static_cast<LONG>(t.a);
    view.b = static_cast<LONG>(t.b);
    view.offset = t.offset;
    // The offset counts from the start of the first entry: an entry at 100 with offset 80 puts the
    // transition at 180.
    view.start = GetMainEntryStart(view.a) + static_cast<LONG>(t.offset);
    view.length = GetTransitionLength(k);
    view.aSide = t.aSide != 0;
    view.effect = GetTransitionEffectName(k);
    // Still owned by the transition; the view only points to it.
    view.record = t.effect.get();
    view.rendered = t.rendered != 0;
    view.fileName = t.fileName ? *t.fileName : std::string();
    // A transition may have no file object at all, which reads as not open.
    view.fileOpen = t.file && t.file->IsOpen();
    return view;
}

std::optional<CMltAvi::TitleView> CMltAvi::GetTitleView(LONG index) const
{
    // An invalid index gives no view, so the list is not read outside its range.
    if (!IsTitleValid(index))
        return std::nullopt;
    const CTitleList::Entry& t = titles[index];
    TitleView view;
    view.start = t.start;
    view.duration = t.duration;
    view.inDuration = t.inDuration;
    view.inEffect = t.inEffect;
    view.outDuration = t.outDuration;
    view.outEffect = t.outEffect;
    view.inParams = t.inParams;
    view.outParams = t.outParams;
    // Borrowed from the title list, so it is valid only while that title exists.
    view.title = t.title.get();
    view.rendered = t.rendered != 0;
    view.fileName = t.fileName ? *t.fileName : std::string();
    view.fileOpen = t.file && t.file->IsOpen();
    return view;
}

// ---- The free rows' settings ----

EngineResult CMltAvi::SetDraggedEntry(LONG row, LONG index)
{
    // The row itself judges the index; its answer is turned into an accepted or refused result.
    if (row == kRowInsertAV)
        return EditedOrRefused(rows.Insert().SetDragged(index));
    // The subtraction turns the row number into the sound row's index, 0 for the first.
    if (row == kRowExAudio1 || row == kRowExAudio2)
        return EditedOrRefused(rows.ExAudio(row - kRowExAudio1)->SetDragged(index));
    return RefusedPlace({});
}

EngineResult CMltAvi::SetRowEnabled(LONG row, BOOL enabled)
{
    // The main track is not among the choices: it cannot be switched off, so a request for it is
    // refused like an unknown row.
    if (row == kRowInsertAV)
        rows.Insert().SetEnabled(enabled);
    else if (row == kRowExAudio1 || row == kRowExAudio2)
        rows.ExAudio(row - kRowExAudio1)->SetEnabled(enabled);
    else
        return RefusedPlace({});
    return {};
}

BOOL CMltAvi::IsRowEnabled(LONG row) const
{
    switch (row) {
    // Matches SetRowEnabled, which offers no way to disable the main track.
    case kRowMainAV: return TRUE;
    case kRowInsertAV: return rows.Insert().IsEnabled();
    case kRowExAudio1:
    case kRowExAudio2: return rows.ExAudio(row - kRowExAudio1)->IsEnabled();
    default: return FALSE;
    }
}
