// The timeline's titles: CMltAvi's title calls, answered by its title list
// with the sequence's frame count and the effects switch it knows.
#include "media/mltavi.h"

#include "fxhost.h"
#include "trackentry.h"

#include <utility>

using timeline::EditedOrRefused;
using timeline::RefusedPlace;

namespace {

// The block handed to the effect manager: only one of the size the manager
// gives the effect.
BYTE* BlockForEffect(std::vector<BYTE>& block, const std::string& effect)
{
    // The zero test keeps an empty block from matching an effect that reports size 0, where 0 == 0
    // would pass; that case gives null too.
    const DWORD size = EffGetParamSize(effect.c_str());
    return size != 0 && block.size() == size ? block.data() : nullptr;
}

} // namespace

DWORD CMltAvi::GetTitleCount() const { return titles.Count(); }

void CMltAvi::GetTitleRange(LONG index, DWORD* start, DWORD* end) const
{
    // The end is inclusive: a title starting at 100 with 30 frames ends at 129. The index must
    // already be valid, as no test is made here.
    const CTitleList::Entry& t = titles[index];
    *start = t.start;
    *end = t.start + t.duration - 1;
}

LONG CMltAvi::AddTitle(DWORD start, DWORD inDuration, const std::string& inEffect, std::vector<BYTE> inParams,
                       DWORD duration, DWORD outDuration, const std::string& outEffect, std::vector<BYTE> outParams,
                       std::unique_ptr<CTitleObj> title)
{
    CTitleList::Entry t;
    t.start = start;
    t.duration = duration;
    t.inDuration = inDuration;
    t.inEffect = inEffect;
    t.inParams = std::move(inParams);
    t.outDuration = outDuration;
    t.outEffect = outEffect;
    t.outParams = std::move(outParams);
    t.title = std::move(title);
    // The title object and both parameter blocks are moved along, so the caller gives up its
    // object by this call; the effect names are copied.
    return titles.Add(totalFrames, std::move(t));
}

// With effects off the list is not asked, so *index keeps what the caller put there.
BOOL CMltAvi::FindTitleAt(LONG frame, LONG* index) const { return !effectsOff && titles.FindAt(frame, index); }

// The list keeps ownership; the pointer dangles once SetTitleObject puts another object in its
// place.
CTitleObj* CMltAvi::GetTitleObject(LONG index) const { return titles[index].title.get(); }

BOOL CMltAvi::IsTitleValid(LONG index) const { return titles.Valid(index); }

EngineResult CMltAvi::SetTitleObject(LONG index, std::unique_ptr<CTitleObj> title)
{
    if (!IsTitleValid(index))
        return RefusedPlace({});
    titles[index].title = std::move(title);
    return {};
}

EngineResult CMltAvi::SetTitleInParams(LONG index, std::vector<BYTE> block)
{
    if (!IsTitleValid(index))
        return RefusedPlace({});
    // The block is stored whatever its size; GetTitleInParams compares it with the effect's size
    // when the block is asked for.
    titles[index].inParams = std::move(block);
    return {};
}

EngineResult CMltAvi::SetTitleOutParams(LONG index, std::vector<BYTE> block)
{
    if (!IsTitleValid(index))
        return RefusedPlace({});
    titles[index].outParams = std::move(block);
    return {};
}

// Hands out the stored bytes themselves, so writing through the pointer changes the title. A later
// SetTitleInParams ends the pointer's validity.
BYTE* CMltAvi::GetTitleInParams(LONG index)
{
    CTitleList::Entry& t = titles[index];
    return BlockForEffect(t.inParams, t.inEffect);
}

BYTE* CMltAvi::GetTitleOutParams(LONG index)
{
    CTitleList::Entry& t = titles[index];
    return BlockForEffect(t.outParams, t.outEffect);
}

// Reading clears the flag in the same step: a flag of 1 is returned once, and the next call gives
// 0 unless it was set again in between.
WORD CMltAvi::TakeTitleRenderedFlag(LONG index) { return std::exchange(titles[index].rendered, WORD{0}); }

EngineResult CMltAvi::SetTitleEffects(LONG index, const std::string& inEffect, const std::string& outEffect)
{
    if (!IsTitleValid(index))
        return RefusedPlace({});
    CTitleList::Entry& t = titles[index];
    // The parameter blocks stay as they are. If the new effect wants another size, say 24 bytes
    // against a stored 16, BlockForEffect gives null until a fitting block is set.
    t.inEffect = inEffect;
    t.outEffect = outEffect;
    return {};
}

EngineResult CMltAvi::SetTitleRenderedFlag(LONG index, WORD rendered)
{
    if (!IsTitleValid(index))
        return RefusedPlace({});
    titles[index].rendered = rendered;
    return {};
}

void CMltAvi::DiscardRenderedTitle(LONG index) { titles.Discard(index); }

EngineResult CMltAvi::RemoveTitle(LONG index) { return EditedOrRefused(titles.Remove(index)); }

void CMltAvi::InvalidateTitlesInRange(LONG from, LONG to, LONG oldIn, LONG oldOut, LONG newIn, LONG newOut)
{
    titles.InvalidateRange(from, to, oldIn, oldOut, newIn, newOut);
}

void CMltAvi::InvalidateTitlesFrom(LONG frame) { titles.InvalidateFrom(frame); }

void CMltAvi::InvalidateTitlesAcross(LONG frame) { titles.InvalidateAcross(frame); }

LONG CMltAvi::ResortTitle(LONG index) { return titles.Resort(index); }

EngineResult CMltAvi::SetTitleTiming(LONG index, DWORD start, DWORD duration, DWORD inDuration, DWORD outDuration)
{
    // Titles never overlap: a span over another title leaves the title as it was.
    if (!IsTitleValid(index) || !titles.IsSpanFree(index, start, duration))
        return RefusedPlace({});
    // The title's own index went into the span test, so its old place does not block a new one
    // that overlaps it: 100..129 may become 110..139. The title keeps its index here.
    CTitleList::Entry& t = titles[index];
    t.start = start;
    t.duration = duration;
    t.inDuration = inDuration;
    t.outDuration = outDuration;
    return {};
}

LONG CMltAvi::MoveTitle(LONG index, DWORD start)
{
    if (!IsTitleValid(index))
        return -1;
    // The new start has to be stored before the resort, whose result the caller gets. An invalid
    // index answers -1.
    titles[index].start = start;
    return ResortTitle(index);
}

BOOL CMltAvi::IsTitleSpanFree(LONG excluded, DWORD start, DWORD length) const
{
    return titles.IsSpanFree(excluded, start, length);
}

BOOL CMltAvi::IsTitlePlacementFree(LONG index, DWORD start) const { return titles.IsPlacementFree(index, start); }

void CMltAvi::SerializeTitles(CArchive& ar) { titles.Serialize(ar, totalFrames); }

EngineResult CMltAvi::AttachRenderedTitle(LONG index, const std::string& fileName)
{
    return titles.Attach(index, fileName, totalFrames);
}
