// The transitions between Main AV entries: adding, sizing, moving, finding
// and removing them, following edits of their entries, their cross-fade
// level points, the project's archive of them, and the plug-in settings
// dialog with its preview frames.
#include "media/mltavi.h"

#include "media/dvglobals.h"
#include "renderedfile.h"

#include <algorithm>
#include <vector>

namespace {

constexpr DWORD kNone = 0xFFFFFFFFu;
// A level of 0xFFFF asks for the envelope's own level at the point.
constexpr WORD kLevelFromEnvelope = 0xFFFF;

// What the settings preview reads while a dialog is open: process-wide, as
// only one modal dialog runs at a time.
struct PreviewState {
    CMltAvi* timeline = nullptr;
    LONG transition = -1;
    LONG lines = 0;
    std::vector<BYTE> frame; // one DV frame
};
PreviewState preview;

void TransitionPreviewCallback(int which, int frame, MyBmp* bitmap)
{
    if (!preview.timeline || preview.transition == -1)
        return;
    preview.frame.resize(static_cast<std::size_t>(g_dvEngine.geometry.frameSize));
    if (!preview.timeline->ReadTransitionSourceFrame(preview.frame.data(), preview.transition, frame, which == 0))
        return;
    DecodePreviewFrame(preview.frame.data(), preview.lines, bitmap);
}

} // namespace

// ---- The list ----

LONG CMltAvi::GetTransitionCount() const
{
    return static_cast<LONG>(transitions.size());
}

BOOL CMltAvi::IsTransitionValid(LONG k) const
{
    return k >= 0 && k < GetTransitionCount();
}

DWORD CMltAvi::GetTransitionLength(LONG k) const
{
    if (!IsTransitionValid(k) || transitions[k].a >= GetMainCount())
        return 0;
    DWORD length = mainTrack[transitions[k].a].duration - transitions[k].offset;
    for (DWORD e = transitions[k].a + 1; e < transitions[k].b && e < GetMainCount(); ++e)
        length += mainTrack[e].duration;
    return length;
}

void CMltAvi::ComputeTransitionRange(LONG k, LONG* start, LONG* end)
{
    const TransitionEntry& t = transitions[k];
    const LONG first = GetMainEntryStart(static_cast<LONG>(t.a)) + static_cast<LONG>(t.offset);
    if (start)
        *start = first;
    if (end)
        *end = first + static_cast<LONG>(GetTransitionLength(k)) - 1;
}

BOOL CMltAvi::IsTransitionCacheInUse() const
{
    const LONG state = GetState();
    return IsBusy() && (state == kStatePlaying || state == kStateScrubbing);
}

void CMltAvi::RebuildTransitionCache()
{
    transitionCache.clear();
    for (LONG k = 0; k < GetTransitionCount(); ++k) {
        LONG start = 0, end = 0;
        ComputeTransitionRange(k, &start, &end);
        transitionCache.push_back({static_cast<DWORD>(start), static_cast<DWORD>(end)});
    }
    transitionMemoFrame = kNone;
    transitionMemoIndex = kNone;
    transitionMemoFound = 0;
}

void CMltAvi::InvalidateTitlesOver(LONG start, LONG end)
{
    InvalidateTitlesInRange(start, end, -1, -1, -1, -1);
}

void CMltAvi::GetTransitionRange(LONG k, LONG* start, LONG* end)
{
    if (!IsTransitionValid(k))
        return;
    if (IsTransitionCacheInUse() && static_cast<std::size_t>(k) < transitionCache.size()) {
        if (start)
            *start = static_cast<LONG>(transitionCache[k].start);
        if (end)
            *end = static_cast<LONG>(transitionCache[k].end);
        return;
    }
    ComputeTransitionRange(k, start, end);
}

DWORD CMltAvi::GetTransitionLastEntry(LONG k) const
{
    const DWORD length = GetTransitionLength(k);
    DWORD sum = 0;
    for (DWORD e = transitions[k].b; e < GetMainCount(); ++e) {
        sum += mainTrack[e].duration;
        if (sum >= length)
            return e;
    }
    return GetMainCount() - 1;
}

void CMltAvi::ClearTransitions()
{
    transitions.clear();
    transitionCache.clear();
}

void CMltAvi::EraseTransition(LONG k)
{
    transitions.erase(transitions.begin() + k);
}

// ---- Entries and transitions ----

LONG CMltAvi::GetEntryTransitionSide(LONG entry) const
{
    DWORD previousB = 0;
    for (LONG k = 0; k < GetTransitionCount(); ++k) {
        if (static_cast<LONG>(previousB) <= entry && entry < static_cast<LONG>(transitions[k].b))
            return k % 2;
        previousB = transitions[k].b;
    }
    return GetTransitionCount() % 2;
}

BOOL CMltAvi::IsEntryInTransition(LONG entry, LONG k) const
{
    return IsTransitionValid(k) && static_cast<LONG>(transitions[k].a) <= entry
           && entry < static_cast<LONG>(transitions[k].b);
}

BOOL CMltAvi::FindTransitionStartingAt(LONG entry, DWORD* offset, LONG* index) const
{
    for (LONG k = 0; k < GetTransitionCount(); ++k) {
        if (IsEntryInTransition(entry, k)) {
            if (offset)
                *offset = transitions[k].offset;
            if (index)
                *index = k;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CMltAvi::FindTransitionEndingAt(LONG entry, DWORD* length, LONG* index) const
{
    for (LONG k = 0; k < GetTransitionCount(); ++k) {
        if (static_cast<LONG>(transitions[k].b) == entry) {
            if (length)
                *length = GetTransitionLength(k);
            if (index)
                *index = k;
            return TRUE;
        }
    }
    return FALSE;
}

DWORD CMltAvi::GetTransitionOverlapBefore(LONG entry) const
{
    DWORD overlap = 0;
    for (LONG k = 0; k < GetTransitionCount(); ++k) {
        if (!(static_cast<LONG>(transitions[k].a) < entry && static_cast<LONG>(transitions[k].b) <= entry))
            break;
        overlap += GetTransitionLength(k);
    }
    return overlap;
}

LONG CMltAvi::FindTransitionByEntries(LONG a, LONG b) const
{
    for (LONG k = 0; k < GetTransitionCount(); ++k)
        if (static_cast<LONG>(transitions[k].a) == a && static_cast<LONG>(transitions[k].b) == b)
            return k;
    return -1;
}

LONG CMltAvi::ShiftTransitionEntries(LONG from, LONG delta)
{
    for (LONG k = 0; k < GetTransitionCount(); ++k) {
        if (static_cast<LONG>(transitions[k].a) >= from) {
            transitions[k].a += static_cast<DWORD>(delta);
            transitions[k].b += static_cast<DWORD>(delta);
        }
    }
    return GetTransitionCount();
}

// ---- Effect records and rendered files ----

void CMltAvi::CreateTransitionEffect(LONG k, const std::string& name)
{
    if (!IsTransitionValid(k))
        return;
    if (!transitions[k].effect)
        transitions[k].effect = std::make_unique<CEffectParam>();
    const DvFrameGeometry& geometry = g_dvEngine.geometry;
    const LONG width = static_cast<LONG>(overscanWidth);
    const LONG height = static_cast<LONG>(overscanHeight);
    transitions[k].effect->Set(name, geometry.pal, static_cast<LONG>(GetTransitionLength(k)), 720, geometry.lines,
                              (720 - width) / 2, static_cast<LONG>(static_cast<DWORD>(geometry.lines - height) >> 1),
                              width, height);
}

std::string CMltAvi::GetTransitionEffectName(LONG k) const
{
    return IsTransitionValid(k) && transitions[k].effect ? transitions[k].effect->GetName() : std::string();
}

BOOL CMltAvi::SetTransitionEffectName(LONG k, const std::string& name)
{
    if (!IsTransitionValid(k) || !transitions[k].effect)
        return FALSE;
    transitions[k].effect->SetName(name);
    return TRUE;
}

BOOL CMltAvi::SetTransitionParams(LONG k, BYTE* block, DWORD size)
{
    if (!IsTransitionValid(k) || !transitions[k].effect)
        return FALSE;
    transitions[k].effect->SetParamBlock(block, size);
    return TRUE;
}

void CMltAvi::DiscardRenderedTransition(LONG k)
{
    if (discardHold || !IsTransitionValid(k))
        return;
    transitions[k].file.reset();
    transitions[k].fileName.reset();
    transitions[k].rendered = 0;
}

// ---- Cross-fade level points ----

CMltAvi::LiftedLevelPoints CMltAvi::LiftTransitionLevelPoints(LONG k)
{
    LiftedLevelPoints lifted;
    const DWORD a = transitions[k].a, b = transitions[k].b;
    const auto lift = [](CAviAudioLevel* level, DWORD frame, WORD* remembered) {
        for (DWORD i = 0; i < level->pointCount; ++i) {
            if (level->pointFrames[i] == frame) {
                *remembered = level->pointLevels[i];
                level->RemovePoint(i);
                return TRUE;
            }
        }
        return FALSE;
    };
    if (a < GetMainCount() && mainTrack[a].level && mainTrack[a].level->endLevel == 0) {
        CAviAudioLevel* level = mainTrack[a].level.get();
        lifted.onA = lift(level, mainTrack[a].in + transitions[k].offset, &lifted.levelA);
        if (lifted.onA)
            level->endLevel = CAviAudioLevel::kUnchanged;
    }
    if (b < GetMainCount() && mainTrack[b].level && mainTrack[b].level->startLevel == 0) {
        CAviAudioLevel* level = mainTrack[b].level.get();
        lifted.onB = lift(level, mainTrack[b].in + GetTransitionLength(k), &lifted.levelB);
        if (lifted.onB)
            level->startLevel = CAviAudioLevel::kUnchanged;
    }
    return lifted;
}

void CMltAvi::RestoreTransitionLevelPoints(LONG k, BOOL onA, BOOL onB, WORD levelA, WORD levelB)
{
    if (!IsTransitionValid(k) || GetTransitionLength(k) < 3)
        return;
    const auto place = [](CAviAudioLevel* level, DWORD frame, WORD value, DWORD in, DWORD out) {
        if (value == kLevelFromEnvelope)
            value = level->GetLevelAt(frame, in, out);
        for (DWORD i = 0; i < level->pointCount; ++i) {
            if (level->pointFrames[i] == frame) {
                level->SetPoint(i, frame, value);
                return;
            }
            if (level->pointFrames[i] > frame) {
                level->InsertPoint(i, frame, value);
                return;
            }
        }
        level->AppendPoint(frame, value);
    };
    const DWORD a = transitions[k].a, b = transitions[k].b;
    if (onA && a < GetMainCount() && mainTrack[a].level) {
        place(mainTrack[a].level.get(), mainTrack[a].in + transitions[k].offset, levelA, mainTrack[a].in,
              mainTrack[a].in + mainTrack[a].duration - 1);
        mainTrack[a].level->endLevel = 0;
    }
    if (onB && b < GetMainCount() && mainTrack[b].level) {
        place(mainTrack[b].level.get(), mainTrack[b].in + GetTransitionLength(k), levelB, mainTrack[b].in,
              mainTrack[b].in + mainTrack[b].duration - 1);
        mainTrack[b].level->startLevel = 0;
    }
}

// ---- Adding, sizing, moving and removing ----

LONG CMltAvi::GetTransitionMaxLength(LONG a, LONG b, LONG excluded)
{
    if (a < 0 || b < 0 || static_cast<DWORD>(a) >= GetMainCount() || static_cast<DWORD>(b) >= GetMainCount())
        return -1;
    LONG k = -1;
    DWORD fromA = mainTrack[a].duration;
    if (FindTransitionAt(GetMainEntryStart(a), &k) && k != excluded)
        fromA -= GetTransitionLength(k);
    DWORD fromB = mainTrack[b].duration;
    if (FindTransitionAt(GetMainEntryStart(b) + static_cast<LONG>(mainTrack[b].duration) - 1, &k) && k != excluded)
        fromB -= GetTransitionLength(k);
    const LONG most = static_cast<LONG>(std::min(fromA, fromB));
    return most <= 0 ? -1 : most;
}

LONG CMltAvi::AddTransition(LONG entry, LONG offset, DWORD length, CEffectParam* effect)
{
    if (entry < 0 || entry >= static_cast<LONG>(GetMainCount()) - 1)
        return -1;
    const LONG most = GetTransitionMaxLength(entry, entry + 1, -1);
    if (most == -1)
        return -1;
    LONG k = 0;
    for (; k < GetTransitionCount(); ++k) {
        if (static_cast<LONG>(transitions[k].a) == entry)
            return -1;
        if (static_cast<LONG>(transitions[k].a) > entry)
            break;
    }
    const DWORD duration = mainTrack[entry].duration;
    const DWORD wanted = offset == -1 ? length : duration - static_cast<DWORD>(offset);
    const DWORD len = std::min(wanted, static_cast<DWORD>(most));

    TransitionEntry added;
    added.a = static_cast<DWORD>(entry);
    added.offset = duration - len;
    added.b = static_cast<DWORD>(entry + 1);
    added.effect.reset(effect);
    transitions.insert(transitions.begin() + k, std::move(added));
    if (!effect)
        CreateTransitionEffect(k, DefaultTransitionName());

    totalFrames -= len;
    LONG start = 0, end = 0;
    ComputeTransitionRange(k, &start, &end);
    FollowSequenceChange(start, -static_cast<LONG>(len));
    InvalidateTitlesOver(start, end);
    return k;
}

BOOL CMltAvi::SetTransitionLength(LONG k, DWORD length)
{
    if (!IsTransitionValid(k))
        return FALSE;
    const DWORD old = GetTransitionLength(k);
    if (length == old)
        return TRUE;
    const LONG most = GetTransitionMaxLength(static_cast<LONG>(transitions[k].a), static_cast<LONG>(transitions[k].b),
                                             k);
    if (most == -1)
        return FALSE;
    const LiftedLevelPoints lifted = LiftTransitionLevelPoints(k);
    length = std::min(length, static_cast<DWORD>(most));
    LONG oldStart = 0, oldEnd = 0;
    ComputeTransitionRange(k, &oldStart, &oldEnd);
    InvalidateTitlesOver(oldStart, oldEnd);
    DiscardRenderedTransition(k);

    DWORD following = 0;
    for (DWORD e = transitions[k].b; e < GetMainCount(); ++e)
        following += mainTrack[e].duration;
    length = std::min(length, following);

    // The overlap ends where B starts: walk back from B for its new start.
    DWORD rest = length;
    DWORD a = 0, offset = 0;
    for (LONG e = static_cast<LONG>(transitions[k].b) - 1; e >= 0; --e) {
        if (mainTrack[e].duration >= rest) {
            a = static_cast<DWORD>(e);
            offset = mainTrack[e].duration - rest;
            break;
        }
        rest -= mainTrack[e].duration;
    }
    transitions[k].a = a;
    transitions[k].offset = offset;

    const LONG delta = static_cast<LONG>(length) - static_cast<LONG>(old);
    RestoreTransitionLevelPoints(k, lifted.onA, lifted.onB, lifted.levelA, lifted.levelB);
    totalFrames -= static_cast<DWORD>(delta);
    FollowSequenceChange(oldStart, -delta);
    LONG start = 0, end = 0;
    ComputeTransitionRange(k, &start, &end);
    InvalidateTitlesOver(start, end);
    return TRUE;
}

BOOL CMltAvi::SetTransitionStart(LONG k, DWORD offset)
{
    if (!IsTransitionValid(k))
        return FALSE;
    DiscardRenderedTransition(k);
    LONG oldStart = 0, oldEnd = 0;
    ComputeTransitionRange(k, &oldStart, &oldEnd);
    InvalidateTitlesOver(oldStart, oldEnd);
    const LONG most = GetTransitionMaxLength(static_cast<LONG>(transitions[k].a), static_cast<LONG>(transitions[k].b),
                                             k);
    if (most == -1)
        return FALSE;
    const DWORD old = GetTransitionLength(k);
    const LiftedLevelPoints lifted = LiftTransitionLevelPoints(k);
    const DWORD duration = mainTrack[transitions[k].a].duration;
    if (static_cast<LONG>(duration - offset) > most)
        offset = duration - static_cast<DWORD>(most);
    transitions[k].offset = offset;
    RestoreTransitionLevelPoints(k, lifted.onA, lifted.onB, lifted.levelA, lifted.levelB);
    const LONG shrink = static_cast<LONG>(old) - static_cast<LONG>(GetTransitionLength(k));
    totalFrames += static_cast<DWORD>(shrink);
    FollowSequenceChange(oldStart, shrink);
    LONG start = 0, end = 0;
    ComputeTransitionRange(k, &start, &end);
    InvalidateTitlesOver(start, end);
    return TRUE;
}

BOOL CMltAvi::RemoveTransition(LONG k)
{
    if (!IsTransitionValid(k))
        return FALSE;
    const DWORD length = GetTransitionLength(k);
    LONG start = 0, end = 0;
    ComputeTransitionRange(k, &start, &end);
    LiftTransitionLevelPoints(k);
    InvalidateTitlesOver(start, end);
    EraseTransition(k);
    totalFrames += length;
    FollowSequenceChange(start, static_cast<LONG>(length));
    return TRUE;
}

LONG CMltAvi::RemoveTransitionsOverEntry(LONG entry)
{
    for (LONG k = 0; k < GetTransitionCount();) {
        if (static_cast<LONG>(transitions[k].a) <= entry && entry <= static_cast<LONG>(GetTransitionLastEntry(k)))
            RemoveTransition(k);
        else
            ++k;
    }
    return GetTransitionCount();
}

void CMltAvi::AdjustTransitionsOfEntry(LONG entry, LONG delta, BOOL inChanged, BOOL outChanged)
{
    if (entry < 0 || static_cast<DWORD>(entry) >= GetMainCount())
        return;
    const LONG newDuration = static_cast<LONG>(mainTrack[entry].duration) + delta;
    LONG remembered = 0;
    for (LONG k = 0; k < GetTransitionCount();) {
        if (static_cast<LONG>(transitions[k].b) == entry) {
            // The transition ends inside this entry.
            const LONG length = static_cast<LONG>(GetTransitionLength(k));
            if (length >= newDuration) {
                if (newDuration < 1) {
                    RemoveTransition(k);
                    remembered = 0;
                    continue;
                }
                SetTransitionLength(k, static_cast<DWORD>(newDuration));
                remembered = newDuration;
            } else {
                if (inChanged)
                    DiscardRenderedTransition(k);
                remembered = length;
            }
        } else if (static_cast<LONG>(transitions[k].a) == entry) {
            // The transition starts inside this entry.
            if (newDuration < 1) {
                RemoveTransition(k);
                continue;
            }
            const LONG oldLength = static_cast<LONG>(GetTransitionLength(k));
            LONG offset = static_cast<LONG>(transitions[k].offset) + delta;
            if (remembered != 0)
                offset = std::max(offset, remembered + 1);
            if (offset >= newDuration) {
                RemoveTransition(k);
                continue;
            }
            if (offset < 0) {
                SetTransitionLength(k, static_cast<DWORD>(newDuration));
                transitions[k].offset = 0;
            } else {
                transitions[k].offset = static_cast<DWORD>(offset);
            }
            if (oldLength != newDuration - offset || outChanged)
                DiscardRenderedTransition(k);
        }
        ++k;
    }
}

// ---- Looking transitions up ----

BOOL CMltAvi::FindTransitionAt(LONG frame, LONG* index)
{
    if (effectsOff)
        return FALSE;
    LONG found = -1;
    if (IsTransitionCacheInUse()) {
        const bool memo = std::this_thread::get_id() != transitionOwnerThread;
        if (memo && static_cast<DWORD>(frame) == transitionMemoFrame) {
            if (index)
                *index = static_cast<LONG>(transitionMemoIndex);
            return static_cast<BOOL>(transitionMemoFound);
        }
        for (std::size_t k = 0; k < transitionCache.size(); ++k) {
            if (static_cast<LONG>(transitionCache[k].start) <= frame
                && frame <= static_cast<LONG>(transitionCache[k].end)) {
                found = static_cast<LONG>(k);
                break;
            }
        }
        if (memo) {
            transitionMemoFrame = static_cast<DWORD>(frame);
            transitionMemoIndex = static_cast<DWORD>(found);
            transitionMemoFound = found >= 0 ? 1 : 0;
        }
    } else {
        for (LONG k = 0; k < GetTransitionCount(); ++k) {
            LONG start = 0, end = 0;
            ComputeTransitionRange(k, &start, &end);
            if (start <= frame && frame <= end) {
                found = k;
                break;
            }
        }
    }
    if (index)
        *index = found;
    return found >= 0;
}

BOOL CMltAvi::GetTransitionEntriesAt(LONG k, LONG frame, LONG* a, LONG* b)
{
    if (!IsTransitionValid(k))
        return FALSE;
    LONG start = 0, end = 0;
    GetTransitionRange(k, &start, &end);
    if (frame < start || frame > end)
        return FALSE;
    if (a)
        *a = static_cast<LONG>(transitions[k].a);
    if (b)
        *b = static_cast<LONG>(transitions[k].b);
    return TRUE;
}

LONG CMltAvi::FindTransitionEntryAt(LONG frame)
{
    for (LONG k = 0; k < GetTransitionCount(); ++k) {
        LONG start = 0, end = 0;
        GetTransitionRange(k, &start, &end);
        if (start > frame)
            break;
        if (frame <= end)
            return static_cast<LONG>(transitions[k].aSide ? transitions[k].a : transitions[k].b);
    }
    return -1;
}

BOOL CMltAvi::IsEntryInFlaggedTransition(LONG entry) const
{
    for (LONG k = 0; k < GetTransitionCount(); ++k)
        if (IsEntryInTransition(entry, k) && transitions[k].aSide)
            return TRUE;
    return FALSE;
}

BOOL CMltAvi::CheckEntryAgainstTransition(LONG k, LONG entry, LONG* first, LONG* start)
{
    if (first)
        *first = -1;
    if (start)
        *start = -1;
    if (!IsTransitionValid(k) || entry < 0 || static_cast<DWORD>(entry) >= GetMainCount())
        return FALSE;
    LONG from = 0, to = 0;
    GetTransitionRange(k, &from, &to);
    const LONG entryStart = GetMainEntryStart(entry);
    if (IsEntryInTransition(entry, k) && !transitions[k].aSide) {
        if (start && entryStart < from)
            *start = from;
        return TRUE;
    }
    return transitions[k].aSide && from <= entryStart && entryStart <= to;
}

BOOL CMltAvi::ToggleTransitionFlags(LONG entry)
{
    BOOL changed = FALSE;
    for (LONG k = 0; k < GetTransitionCount(); ++k) {
        if (IsEntryInTransition(entry, k) && !transitions[k].aSide) {
            transitions[k].aSide = 1;
            changed = TRUE;
        } else if (transitions[k].aSide && static_cast<LONG>(transitions[k].b) <= entry
                   && entry <= static_cast<LONG>(GetTransitionLastEntry(k))) {
            transitions[k].aSide = 0;
            changed = TRUE;
        }
    }
    return changed;
}

// ---- The project's effect section ----

void CMltAvi::SerializeTransitions(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(GetTransitionCount());
        for (LONG k = 0; k < GetTransitionCount(); ++k) {
            ar << transitions[k].a << transitions[k].offset << transitions[k].b << transitions[k].aSide;
            transitions[k].effect->Serialize(ar);
            ar << (transitions[k].fileName ? *transitions[k].fileName : std::string());
        }
        return;
    }
    DWORD count = 0;
    ar >> count;
    for (DWORD n = 0; n < count; ++n) {
        DWORD a = 0, offset = 0, b = 0;
        WORD aSide = 0;
        ar >> a >> offset >> b >> aSide;
        auto effect = std::make_unique<CEffectParam>();
        effect->Serialize(ar);
        std::string fileName;
        ar >> fileName;

        TransitionEntry loaded;
        loaded.a = a;
        loaded.offset = offset;
        loaded.b = b;
        loaded.aSide = aSide;
        loaded.effect = std::move(effect);
        transitions.push_back(std::move(loaded));
        const LONG k = GetTransitionCount() - 1;
        // A damaged or foreign list may name entries that do not exist, or
        // an overlap that is not there at all.
        const LONG length = a < b && b < GetMainCount() ? static_cast<LONG>(GetTransitionLength(k)) : 0;
        if (length <= 0) {
            EraseTransition(k);
            continue;
        }
        totalFrames -= static_cast<DWORD>(length);
        // Without a file that fits, the transition is rendered again.
        AttachRenderedTransition(k, fileName);
    }
}

BOOL CMltAvi::AttachRenderedTransition(LONG k, const std::string& fileName)
{
    if (!IsTransitionValid(k))
        return FALSE;
    auto file = effectrender::OpenRenderedFile(fileName, GetTransitionLength(k));
    if (!file)
        return FALSE;
    transitions[k].file = std::move(file);
    transitions[k].fileName = std::make_unique<std::string>(fileName);
    transitions[k].rendered = 1;
    return TRUE;
}

// ---- Reading the frames of a transition ----

BOOL CMltAvi::ReadTransitionSourceFrame(BYTE* buffer, LONG k, LONG offset, BOOL sideA)
{
    if (!IsTransitionValid(k) || offset < 0)
        return FALSE;
    DWORD entry = 0, position = 0;
    if (sideA) {
        entry = transitions[k].a;
        position = transitions[k].offset + static_cast<DWORD>(offset);
        while (entry < GetMainCount() && position >= mainTrack[entry].duration) {
            position -= mainTrack[entry].duration;
            ++entry;
        }
        if (entry >= transitions[k].b || entry >= GetMainCount())
            return FALSE;
    } else {
        const DWORD length = GetTransitionLength(k);
        if (length == 0 || static_cast<DWORD>(offset) >= length)
            return FALSE;
        entry = transitions[k].b;
        position = static_cast<DWORD>(offset);
        while (entry < GetMainCount() && position >= mainTrack[entry].duration) {
            position -= mainTrack[entry].duration;
            ++entry;
        }
        if (entry >= GetMainCount())
            return FALSE;
    }
    lastRawClip = mainTrack[entry].clip;
    // A generated still has one stored frame, whatever the entry's in.
    if (IsGeneratedClip(lastRawClip))
        return lastRawClip->ReadFrame(0, buffer);
    return lastRawClip->ReadRawFrame(static_cast<LONG>(mainTrack[entry].in + position), buffer);
}

// ---- The plug-ins and their settings dialog ----

void CMltAvi::GetTransitionEffectNames(std::vector<std::string>& names) const
{
    effectDriver.GetTransitionNames(names);
}

int CMltAvi::GetTransitionParamSize(const std::string& name)
{
    return effectDriver.GetParamSize(name);
}

int CMltAvi::GetTransitionParams(const std::string& name, BYTE* block) { return effectDriver.GetParams(name, block); }

int CMltAvi::RunTransitionDialog(CEffectParam& record, LONG transition, LONG length, const std::string& name,
                                 HWND parent)
{
    preview.timeline = this;
    preview.transition = transition;
    preview.lines = g_dvEngine.geometry.lines;
    const int result = RunTransitionSetup(effectDriver, record, length, name, parent, &TransitionPreviewCallback);
    preview.timeline = nullptr;
    preview.transition = -1;
    return result;
}

int CMltAvi::SetupTimelineTransition(LONG k, const std::string& name, HWND parent)
{
    if (!IsTransitionValid(k) || !transitions[k].effect)
        return 0;
    return RunTransitionDialog(*transitions[k].effect, k, static_cast<LONG>(GetTransitionLength(k)), name, parent);
}

int CMltAvi::SetupTransitionRecord(CEffectParam* record, LONG length, const std::string& name, HWND parent)
{
    return record ? RunTransitionDialog(*record, -1, length, name, parent) : 0;
}
