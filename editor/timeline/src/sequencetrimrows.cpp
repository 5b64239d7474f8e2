/*
 * Answers a trim's questions about the timeline by asking the sequence anew at each call, so the
 * answers follow edits made during a drag. The track picks the engine call, and the differing
 * results are brought to one form: items as [start, end), and -1 or an empty optional where
 * nothing is found.
 */
#include "sequencetrimrows.h"

#include "timelineids.h"

namespace koedit {

std::vector<TrimItem> SequenceTrimRows::Items(int track)
{
    std::vector<TrimItem> items;
    if (track == kTrackTransitions) {
        for (LONG k = 0; k < sequence_.GetTransitionCount(); ++k) {
            LONG s = 0, e = 0;
            sequence_.GetTransitionRange(k, &s, &e);
            // The engine's end is inclusive, so 100 to 129 becomes [100, 130); titles are treated
            // the same way.
            items.push_back({k, static_cast<DWORD>(s), static_cast<DWORD>(e + 1)});
        }
    } else if (track == kTrackTitle) {
        for (LONG i = 0; i < static_cast<LONG>(sequence_.GetTitleCount()); ++i) {
            DWORD s = 0, e = 0;
            sequence_.GetTitleRange(i, &s, &e);
            items.push_back({i, s, e + 1});
        }
    } else {
        for (LONG i = 0; i < static_cast<LONG>(sequence_.GetRowEntryCount(track)); ++i) {
            const auto e = sequence_.GetRowEntry(track, i);
            // Start plus duration is already the exclusive end, so nothing is added here.
            items.push_back({i, static_cast<DWORD>(e->start), static_cast<DWORD>(e->start) + e->duration});
        }
    }
    return items;
}

LONG SequenceTrimRows::MainEntryAt(LONG f)
{
    LONG index = -1;
    return sequence_.GetMainClipAt(f, nullptr, &index, nullptr, nullptr, FALSE) ? index : -1;
}

std::optional<LONG> SequenceTrimRows::TransitionEntryAt(LONG f)
{
    // Tested first, so that an empty result means only that f lies outside a transition.
    if (!sequence_.FindTransitionAt(f, nullptr))
        return std::nullopt;
    return sequence_.FindTransitionEntryAt(f);
}

LONG SequenceTrimRows::TitleAt(LONG f)
{
    LONG index = -1;
    return sequence_.FindTitleAt(f, &index) ? index : -1;
}

TrimEntry SequenceTrimRows::Entry(int track, LONG index)
{
    TrimEntry entry;
    DWORD start = 0;
    // Main AV entry info carries no start, so it is asked for separately; the other rows return it
    // with the range.
    if (track == kTrackMainAV) {
        sequence_.GetMainEntryInfo(index, nullptr, &entry.trim.in, &entry.trim.out, &entry.clipLength);
        entry.trim.start = sequence_.GetMainEntryStart(index);
        return entry;
    }
    if (track == kTrackInsertAV)
        sequence_.GetInsertEntryInfo(index, nullptr, &entry.trim.in, &entry.trim.out, &start, &entry.clipLength);
    else
        sequence_.GetExAudioEntryInfo(ExRow(track), index, nullptr, &entry.trim.in, &entry.trim.out, &start,
                                      &entry.clipLength);
    entry.trim.start = static_cast<LONG>(start);
    return entry;
}

TitleSpan SequenceTrimRows::Title(LONG index)
{
    const auto t = sequence_.GetTitleView(index);
    if (!t)
        return {};
    return {static_cast<LONG>(t->start), static_cast<LONG>(t->duration), static_cast<LONG>(t->inDuration),
            static_cast<LONG>(t->outDuration)};
}

bool SequenceTrimRows::Generated(int track, LONG index)
{
    if (track == kTrackMainAV)
        return sequence_.IsMainEntryGenerated(index) != 0;
    // Ex Audio rows give false without asking the engine.
    return track == kTrackInsertAV && sequence_.IsInsertEntryGenerated(index) != 0;
}

LONG SequenceTrimRows::NextStart(int track, LONG index)
{
    const auto next = sequence_.GetRowEntry(track, index + 1);
    return next ? next->start : -1;
}

} // namespace koedit
