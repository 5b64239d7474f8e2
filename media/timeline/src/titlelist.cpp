// The title list: placing, finding, moving and removing titles in start
// order, discarding rendered titles when the picture under them changes,
// and the titles part of the project's effect section.
#include "media/titlelist.h"

#include "renderedfile.h"

#include <algorithm>

namespace {

void StoreBlock(CArchive& ar, const std::vector<BYTE>& block)
{
    ar << static_cast<DWORD>(block.size());
    if (!block.empty())
        ar.Write(block.data(), block.size());
}

std::vector<BYTE> LoadBlock(CArchive& ar)
{
    DWORD size = 0;
    ar >> size;
    // A damaged size cannot claim more memory than the file holds.
    return ar.ReadBytes(size);
}

} // namespace

LONG CTitleList::Add(DWORD sequenceFrames, Entry t)
{
    const LONGLONG total = sequenceFrames;
    const DWORD start = t.start;
    if (LONGLONG{start} > total - 1)
        return -1;
    // A title ends on the last frame at the latest, without effects then.
    if (LONGLONG{start} + t.duration >= total - 1) {
        t.duration = static_cast<DWORD>(total - start);
        t.inDuration = 0;
        t.outDuration = 0;
    }
    // Before the first title that starts later, and ending before it.
    const auto next = std::find_if(entries.begin(), entries.end(), [&](const Entry& o) { return o.start > start; });
    if (next != entries.end() && LONGLONG{next->start} < LONGLONG{start} + t.duration) {
        t.duration = next->start - start;
        t.inDuration = 0;
        t.outDuration = 0;
    }
    const auto placed = entries.insert(next, std::move(t));
    return static_cast<LONG>(placed - entries.begin());
}

BOOL CTitleList::FindAt(LONG frame, LONG* index) const
{
    if (frame < 0)
        return FALSE;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& t = entries[i];
        if (t.start <= static_cast<DWORD>(frame) &&
            static_cast<LONGLONG>(frame) <= LONGLONG{t.start} + t.duration - 1) {
            if (index)
                *index = static_cast<LONG>(i);
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CTitleList::Remove(LONG index)
{
    if (!Valid(index))
        return FALSE;
    entries.erase(entries.begin() + index);
    return TRUE;
}

void CTitleList::Discard(LONG index)
{
    if (discardHold)
        return;
    Entry& t = (*this)[index];
    t.file.reset();
    t.fileName.reset();
    t.rendered = 0;
}

EngineResult CTitleList::Attach(LONG index, const std::string& fileName, DWORD sequenceFrames)
{
    if (!Valid(index))
        return {ERROR_INVALID_PARAMETER, fileName, {}};
    Entry& t = (*this)[index];
    // A render stops at the sequence's end: the frames inside it.
    const DWORD inside = t.start < sequenceFrames ? std::min(t.duration, sequenceFrames - t.start) : 0;
    std::unique_ptr<CNoBufferingFile> file;
    if (EngineResult cause = effectrender::OpenRenderedFile(fileName, inside, file); !cause)
        return cause;
    t.file = std::move(file);
    t.fileName = std::make_unique<std::string>(fileName);
    t.rendered = 1;
    return {};
}

void CTitleList::InvalidateRange(LONG from, LONG to, LONG oldIn, LONG oldOut, LONG newIn, LONG newOut)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LONGLONG start = entries[i].start;
        const LONGLONG end = start + entries[i].duration - 1;
        if (end < from || start > to)
            continue;
        bool keep = oldIn != -1 && oldOut != -1 && start >= from && end <= to;
        if (keep) {
            // The title's frames as source frames of the entry: the picture
            // under it stays when they lie in the old range and the new.
            const LONGLONG s = start - from + newIn;
            const LONGLONG e = end - from + newIn;
            keep = oldIn <= s && e <= oldOut && newIn <= s && e <= newOut;
        }
        if (!keep)
            Discard(static_cast<LONG>(i));
    }
}

void CTitleList::InvalidateFrom(LONG frame)
{
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (LONGLONG{entries[i].start} + entries[i].duration - 1 >= frame)
            Discard(static_cast<LONG>(i));
}

void CTitleList::InvalidateAcross(LONG frame)
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const LONGLONG start = entries[i].start;
        if (start < frame && frame < start + entries[i].duration - 1)
            Discard(static_cast<LONG>(i));
    }
}

LONG CTitleList::Resort(LONG index)
{
    Entry t = std::move((*this)[index]);
    entries.erase(entries.begin() + index);
    const auto next = std::find_if(entries.begin(), entries.end(), [&](const Entry& o) { return o.start > t.start; });
    return static_cast<LONG>(entries.insert(next, std::move(t)) - entries.begin());
}

void CTitleList::Shift(LONG from, LONG delta)
{
    // Walking against the shift lets each title move into the place its
    // neighbour leaves.
    const auto count = static_cast<LONG>(entries.size());
    for (LONG n = 0; n < count; ++n) {
        const LONG i = delta > 0 ? count - 1 - n : n;
        const LONGLONG start = entries[i].start;
        if (start < from)
            continue;
        const LONGLONG moved = start + delta;
        if (moved < 0) {
            if (IsPlacementFree(i, 0))
                entries[i].start = 0;
            Discard(i);
        } else if (IsPlacementFree(i, static_cast<DWORD>(moved))) {
            entries[i].start = static_cast<DWORD>(moved);
        } else {
            Discard(i);
        }
    }
}

BOOL CTitleList::IsSpanFree(LONG excluded, DWORD start, DWORD length) const
{
    const LONGLONG last = LONGLONG{start} + length - 1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<LONG>(i) == excluded)
            continue;
        const LONGLONG otherStart = entries[i].start;
        if (otherStart + entries[i].duration - 1 >= start && last >= otherStart)
            return FALSE;
    }
    return TRUE;
}

BOOL CTitleList::IsPlacementFree(LONG index, DWORD start) const
{
    return IsSpanFree(index, start, (*this)[index].duration);
}

BOOL CTitleList::AnyUnrendered() const
{
    return std::any_of(entries.begin(), entries.end(), [](const Entry& t) { return t.rendered == 0; });
}

void CTitleList::Serialize(CArchive& ar, DWORD sequenceFrames)
{
    if (ar.IsStoring()) {
        ar << Count();
        for (const Entry& t : entries) {
            ar << t.start << t.duration << t.inDuration << t.inEffect;
            // Each block with its own size: a block of an effect the manager
            // does not know (now) is kept, and none is written past its end.
            StoreBlock(ar, t.inParams);
            ar << t.outDuration << t.outEffect;
            StoreBlock(ar, t.outParams);
            if (t.title)
                t.title->Serialize(ar);
            else
                CTitleObj().Serialize(ar);
            ar << (t.fileName ? *t.fileName : std::string());
        }
        return;
    }

    DWORD count = 0;
    ar >> count;
    for (DWORD i = 0; i < count; ++i) {
        Entry t;
        ar >> t.start >> t.duration >> t.inDuration >> t.inEffect;
        t.inParams = LoadBlock(ar);
        ar >> t.outDuration >> t.outEffect;
        t.outParams = LoadBlock(ar);
        t.title = std::make_unique<CTitleObj>();
        t.title->Serialize(ar);
        std::string fileName;
        ar >> fileName;
        entries.push_back(std::move(t));
        // Without a file that fits, the title is rendered again.
        (void)Attach(static_cast<LONG>(entries.size()) - 1, fileName, sequenceFrames);
    }
}
