// The timeline's titles: the title list in start order, placing, finding
// and removing titles, discarding rendered titles when the picture under
// them changes, and the titles part of the project's effect section.
#include "media/mltavi.h"

#include "fxhost.h"
#include "media/dvglobals.h"
#include "renderedfile.h"

#include <algorithm>
#include <utility>

namespace {

// Parameter blocks are read from a project a slice at a time, so that a
// damaged size cannot claim more memory than the file holds.
constexpr DWORD kBlockSlice = 65536;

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
    std::vector<BYTE> block;
    while (block.size() < size) {
        const std::size_t done = block.size();
        const std::size_t slice = std::min<std::size_t>(kBlockSlice, size - done);
        block.resize(done + slice);
        ar.Read(block.data() + done, slice);
    }
    return block;
}

// The block handed to the effect manager: only one of the size the manager
// gives the effect.
BYTE* BlockForEffect(std::vector<BYTE>& block, const std::string& effect)
{
    const DWORD size = EffGetParamSize(effect.c_str());
    return size != 0 && block.size() == size ? block.data() : nullptr;
}

} // namespace

DWORD CMltAvi::GetTitleCount() const
{
    return static_cast<DWORD>(titles.size());
}

void CMltAvi::GetTitleRange(LONG index, DWORD* start, DWORD* end) const
{
    const TitleEntry& t = titles[static_cast<std::size_t>(index)];
    *start = t.start;
    *end = t.start + t.duration - 1;
}

LONG CMltAvi::AddTitle(DWORD start, DWORD inDuration, const std::string& inEffect, std::vector<BYTE> inParams,
                       DWORD duration, DWORD outDuration, const std::string& outEffect, std::vector<BYTE> outParams,
                       std::unique_ptr<CTitleObj> title)
{
    const LONGLONG total = totalFrames;
    if (LONGLONG{start} > total - 1)
        return -1;
    TitleEntry t;
    t.start = start;
    t.duration = duration;
    t.inDuration = inDuration;
    t.inEffect = inEffect;
    t.inParams = std::move(inParams);
    t.outDuration = outDuration;
    t.outEffect = outEffect;
    t.outParams = std::move(outParams);
    t.title = std::move(title);
    // A title ends on the last frame at the latest, without effects then.
    if (LONGLONG{start} + duration >= total - 1) {
        t.duration = static_cast<DWORD>(total - start);
        t.inDuration = 0;
        t.outDuration = 0;
    }
    // Before the first title that starts later, and ending before it.
    const auto next = std::find_if(titles.begin(), titles.end(), [&](const TitleEntry& o) { return o.start > start; });
    if (next != titles.end() && LONGLONG{next->start} < LONGLONG{start} + t.duration) {
        t.duration = next->start - start;
        t.inDuration = 0;
        t.outDuration = 0;
    }
    const auto placed = titles.insert(next, std::move(t));
    return static_cast<LONG>(placed - titles.begin());
}

BOOL CMltAvi::FindTitleAt(LONG frame, LONG* index) const
{
    if (effectsOff || frame < 0)
        return FALSE;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const TitleEntry& t = titles[i];
        if (t.start <= static_cast<DWORD>(frame) &&
            static_cast<LONGLONG>(frame) <= LONGLONG{t.start} + t.duration - 1) {
            if (index)
                *index = static_cast<LONG>(i);
            return TRUE;
        }
    }
    return FALSE;
}

CTitleObj* CMltAvi::GetTitleObject(LONG index) const
{
    return titles[static_cast<std::size_t>(index)].title.get();
}

BOOL CMltAvi::IsTitleValid(LONG index) const { return index >= 0 && static_cast<std::size_t>(index) < titles.size(); }

BOOL CMltAvi::SetTitleObject(LONG index, std::unique_ptr<CTitleObj> title)
{
    if (!IsTitleValid(index))
        return FALSE;
    titles[static_cast<std::size_t>(index)].title = std::move(title);
    return TRUE;
}

BOOL CMltAvi::SetTitleInParams(LONG index, std::vector<BYTE> block)
{
    if (!IsTitleValid(index))
        return FALSE;
    titles[static_cast<std::size_t>(index)].inParams = std::move(block);
    return TRUE;
}

BOOL CMltAvi::SetTitleOutParams(LONG index, std::vector<BYTE> block)
{
    if (!IsTitleValid(index))
        return FALSE;
    titles[static_cast<std::size_t>(index)].outParams = std::move(block);
    return TRUE;
}

BYTE* CMltAvi::GetTitleInParams(LONG index)
{
    TitleEntry& t = titles[static_cast<std::size_t>(index)];
    return BlockForEffect(t.inParams, t.inEffect);
}

BYTE* CMltAvi::GetTitleOutParams(LONG index)
{
    TitleEntry& t = titles[static_cast<std::size_t>(index)];
    return BlockForEffect(t.outParams, t.outEffect);
}

WORD CMltAvi::TakeTitleRenderedFlag(LONG index)
{
    return std::exchange(titles[static_cast<std::size_t>(index)].rendered, WORD{0});
}

BOOL CMltAvi::SetTitleEffects(LONG index, const std::string& inEffect, const std::string& outEffect)
{
    if (!IsTitleValid(index))
        return FALSE;
    TitleEntry& t = titles[static_cast<std::size_t>(index)];
    t.inEffect = inEffect;
    t.outEffect = outEffect;
    return TRUE;
}

BOOL CMltAvi::SetTitleRenderedFlag(LONG index, WORD rendered)
{
    if (!IsTitleValid(index))
        return FALSE;
    titles[static_cast<std::size_t>(index)].rendered = rendered;
    return TRUE;
}

void CMltAvi::DiscardRenderedTitle(LONG index)
{
    if (discardHold)
        return;
    TitleEntry& t = titles[static_cast<std::size_t>(index)];
    t.file.reset();
    t.fileName.reset();
    t.rendered = 0;
}

BOOL CMltAvi::RemoveTitle(LONG index)
{
    if (!IsTitleValid(index))
        return FALSE;
    titles.erase(titles.begin() + index);
    return TRUE;
}

void CMltAvi::InvalidateTitlesInRange(LONG from, LONG to, LONG oldIn, LONG oldOut, LONG newIn, LONG newOut)
{
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const LONGLONG start = titles[i].start;
        const LONGLONG end = start + titles[i].duration - 1;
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
            DiscardRenderedTitle(static_cast<LONG>(i));
    }
}

void CMltAvi::InvalidateTitlesFrom(LONG frame)
{
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (LONGLONG{titles[i].start} + titles[i].duration - 1 >= frame)
            DiscardRenderedTitle(static_cast<LONG>(i));
}

void CMltAvi::InvalidateTitlesAcross(LONG frame)
{
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const LONGLONG start = titles[i].start;
        if (start < frame && frame < start + titles[i].duration - 1)
            DiscardRenderedTitle(static_cast<LONG>(i));
    }
}

LONG CMltAvi::ResortTitle(LONG index)
{
    TitleEntry t = std::move(titles[static_cast<std::size_t>(index)]);
    titles.erase(titles.begin() + index);
    const auto next = std::find_if(titles.begin(), titles.end(), [&](const TitleEntry& o) { return o.start > t.start; });
    return static_cast<LONG>(titles.insert(next, std::move(t)) - titles.begin());
}

BOOL CMltAvi::SetTitleTiming(LONG index, DWORD start, DWORD duration, DWORD inDuration, DWORD outDuration)
{
    if (!IsTitleValid(index))
        return FALSE;
    TitleEntry& t = titles[static_cast<std::size_t>(index)];
    t.start = start;
    t.duration = duration;
    t.inDuration = inDuration;
    t.outDuration = outDuration;
    return TRUE;
}

LONG CMltAvi::MoveTitle(LONG index, DWORD start)
{
    if (!IsTitleValid(index))
        return -1;
    titles[static_cast<std::size_t>(index)].start = start;
    return ResortTitle(index);
}

BOOL CMltAvi::IsTitleSpanFree(LONG excluded, DWORD start, DWORD length) const
{
    const LONGLONG last = LONGLONG{start} + length - 1;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (static_cast<LONG>(i) == excluded)
            continue;
        const LONGLONG otherStart = titles[i].start;
        if (otherStart + titles[i].duration - 1 >= start && last >= otherStart)
            return FALSE;
    }
    return TRUE;
}

BOOL CMltAvi::IsTitlePlacementFree(LONG index, DWORD start) const
{
    return IsTitleSpanFree(index, start, titles[static_cast<std::size_t>(index)].duration);
}

void CMltAvi::SerializeTitles(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(titles.size());
        for (const TitleEntry& t : titles) {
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
        TitleEntry t;
        ar >> t.start >> t.duration >> t.inDuration >> t.inEffect;
        t.inParams = LoadBlock(ar);
        ar >> t.outDuration >> t.outEffect;
        t.outParams = LoadBlock(ar);
        t.title = std::make_unique<CTitleObj>();
        t.title->Serialize(ar);
        std::string fileName;
        ar >> fileName;
        titles.push_back(std::move(t));
        AttachRenderedTitle(static_cast<LONG>(titles.size()) - 1, fileName);
    }
}

BOOL CMltAvi::AttachRenderedTitle(LONG index, const std::string& fileName)
{
    if (!IsTitleValid(index))
        return FALSE;
    TitleEntry& t = titles[static_cast<std::size_t>(index)];
    // A render stops at the sequence's end: the frames inside it.
    const DWORD inside = t.start < totalFrames ? std::min(t.duration, totalFrames - t.start) : 0;
    auto file = effectrender::OpenRenderedFile(fileName, inside);
    if (!file)
        return FALSE;
    t.file = std::move(file);
    t.fileName = std::make_unique<std::string>(fileName);
    t.rendered = 1;
    return TRUE;
}
