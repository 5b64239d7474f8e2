/*
 * Plays a two-source effect by calling an entry of an outside effect module with a record of
 * picture descriptors. Discovery first maps host transition names to plug-in effects; the
 * constructor then picks the entry by the clip's name and builds its parameter block and sources.
 * Each frame renders the sources into pictures, points the record at them and calls the entry. The
 * record lives from its first use, normally BeginRender, to EndRender, while ready transitions are
 * counted in their segment.
 */
#include "rteffect.h"

#include "geometry.h"
#include "placeholder.h"
#include "rtsegment.h"

#include "platform/module.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

// The effect modules' selectors in the module's calls.
constexpr short kEffectRun = -1;
constexpr short kEffectFinish = -6;

// FunctionControl(index, code, text of 260 bytes): code 1 names the
// plug-in's effect, code 4 the host transition it renders.
using FunctionControlEntry = int (*)(int index, int code, char* text);
constexpr int kNameCode = 1;
constexpr int kHostNameCode = 4;
constexpr std::size_t kTextSize = 260;

// Asks for the two names of index 0, 1, 2 and so on until a call answers 0. An entry is stored
// only once both its names are known, and a repeated host name takes the later plug-in effect.
void Discover(FunctionControlEntry control, RtEffectNames& names)
{
    char name[kTextSize] = {};
    char hostName[kTextSize] = {};
    if (!control(0, kNameCode, name))
        return;
    for (int i = 0;; ++i) {
        if (!control(i, kHostNameCode, hostName))
            return;
        // A plug-in cannot leave a name unterminated in the module's buffer.
        name[kTextSize - 1] = hostName[kTextSize - 1] = '\0';
        names[hostName] = name;
        // Cleared so that a shorter name cannot keep the tail of the previous one.
        std::memset(name, 0, sizeof name);
        std::memset(hostName, 0, sizeof hostName);
        if (!control(i + 1, kNameCode, name))
            return;
    }
}

} // namespace

void DiscoverRealtimeEffects(RtEffectNames& names)
{
    std::string folder = InstallFolder() + "RT-Effects\\";
    std::replace(folder.begin(), folder.end(), '\\', '/');
    std::error_code error;
    std::vector<std::string> files;
    // The error code keeps a missing folder from throwing: the iterator is then at its end and no
    // effects are found.
    for (const auto& item : std::filesystem::directory_iterator(folder, error))
        if (item.is_regular_file(error) && item.path().extension() == ".so")
            files.push_back(item.path().string());
    // Directory order is unspecified; sorting makes it predictable which file wins when two name
    // the same host transition.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        HMODULE module = LoadLibrary(file.c_str());
        if (!module)
            continue;
        if (const auto control = reinterpret_cast<FunctionControlEntry>(GetProcAddress(module, "_FunctionControl@12")))
            Discover(control, names);
        // The names were copied into the map, so nothing refers to the library any more.
        FreeLibrary(module);
    }
}

// The record an effect module reads and its three frame descriptors.
struct RtEffectClip::Record {
    HostEffectRecord record{};
    HostEffectFrame frames[3]{};
    // Points into this same object, as effect entries take a pointer to a pointer. A Record must
    // therefore not be copied or moved.
    HostEffectRecord* handle = &record;
};

RtEffectClip::RtEffectClip(RtContext* owner, RtSegment* segment, LONG layer, int depth, const HostEffectClip& e)
    : RtObject(owner, layer, kRtEffect), segment_(segment)
{
    // The host's field may be filled to its end without a terminator.
    name_.assign(e.name, strnlen(e.name, sizeof e.name));
    if (depth >= kRtMaxDepth)
        return;
    const LONG scale = segment->scale > 0 ? segment->scale : 1;
    start_ = e.start / scale;
    length_ = e.duration / scale;
    const RtOutsideEntries& out = Module().Outside();
    // An effect counts as recognised only if its outside entry was found. Otherwise entry_ stays
    // null and the clip does not become ready.
    transition_ = name_ == "fx-Tirvane Transition" && out.transition;
    pip_ = name_ == "fx-Tirvane Picture in Picture" && out.pictureInPicture;
    chroma_ = name_ == "fx-Tirvane Chromakey" && out.chromaKey;
    luma_ = name_ == "fx-Tirvane Luminancekey" && out.luminanceKey;
    const auto& effects = Module().RealtimeEffects();
    const auto mapped = effects.find(name_);
    // A mapped effect runs through the general transition entry, so it needs that entry too.
    const bool isMapped = mapped != effects.end() && out.transition;
    direction_ = e.direction;
    reverse_ = e.reverse;
    if (transition_)
        entry_ = out.transition;
    else if (pip_ || chroma_ || luma_)
        entry_ = pip_ ? out.pictureInPicture : chroma_ ? out.chromaKey : out.luminanceKey;
    else if (isMapped) {
        entry_ = out.transition;
        transition_ = TRUE;
    }

    // A mapped effect's block begins with the plug-in's effect name; without
    // a block of the host's, a 1 stands before the name.
    std::vector<BYTE> block;
    const auto* hostBlock = static_cast<const BYTE*>(e.params);
    if (hostBlock && e.paramSize > 0) {
        if (isMapped) {
            block.assign(mapped->second.begin(), mapped->second.end());
            block.push_back(0);
        }
        block.insert(block.end(), hostBlock, hostBlock + e.paramSize);
    } else if (isMapped) {
        // For a plug-in effect "Wipe", a 3-byte host block gives 4 + 1 + 3 = 8 bytes, and no host
        // block gives 1 + 4 + 1 = 6.
        block.push_back(1);
        block.insert(block.end(), mapped->second.begin(), mapped->second.end());
        block.push_back(0);
    }
    SetParams(block.data(), block.size());

    a_ = CreateRtObject(owner, segment, layer + 1, depth + 1, e.sourceA, 0, 0, 0);
    b_ = CreateRtObject(owner, segment, layer + 2, depth + 1, e.sourceB, 0, 0, 0);
    const auto playable = [](const RtObject& o) {
        return o.GetStatus() == kRtReady && (o.IsPlainSource() || o.GetType() == kRtFilter);
    };
    // A missing source is a failure. A missing entry, or a source of another type or not ready,
    // leaves the status as it was.
    if (!a_ || !b_)
        status_ = kRtFailed;
    else if (entry_ && playable(*a_) && playable(*b_))
        status_ = kRtReady;
    // The destructor takes this count back under the same condition, so transition_ and status_
    // must not change in between.
    if (transition_ && status_ == kRtReady)
        ++segment_->transitionEffects;
}

RtEffectClip::RtEffectClip(const RtEffectClip& from, RtSegment* segment)
    : RtObject(from.owner_, from.layer_, kRtEffect), segment_(segment)
{
    CopyBase(from);
    a_ = from.a_ ? CloneRtObject(*from.a_, segment) : nullptr;
    b_ = from.b_ ? CloneRtObject(*from.b_, segment) : nullptr;
    name_ = from.name_;
    direction_ = from.direction_;
    reverse_ = from.reverse_;
    // The copy gets a block of its own, because each clip disposes its block in its destructor.
    SetParams(from.params_, from.paramSize_);
    transition_ = from.transition_;
    pip_ = from.pip_;
    chroma_ = from.chroma_;
    luma_ = from.luma_;
    entry_ = from.entry_;
    // The copy counts in its own segment as the original does in its.
    if (transition_ && status_ == kRtReady)
        ++segment_->transitionEffects;
}

RtEffectClip::~RtEffectClip()
{
    // The record goes first, since it holds a pointer to the parameter block released below. The
    // segment must outlive the clip, as its counter is lowered at the end.
    record_.reset();
    GiveBackWork();
    HostServices* services = owner_->Services();
    if (params_ && services && services->memory && services->memory->dispose)
        services->memory->dispose(params_);
    if (transition_ && status_ == kRtReady)
        --segment_->transitionEffects;
}

std::unique_ptr<RtObject> RtEffectClip::Clone(RtSegment* segment) const
{
    return std::unique_ptr<RtObject>(new RtEffectClip(*this, segment));
}

// The block comes from the host's allocator and must go back to it. With no data, no allocator or
// no memory, params_ stays null and the effect gets a null block.
void RtEffectClip::SetParams(const BYTE* data, std::size_t size)
{
    HostServices* services = owner_->Services();
    if (!data || size == 0 || !services || !services->memory || !services->memory->allocate)
        return;
    params_ = static_cast<BYTE*>(services->memory->allocate(size));
    if (!params_)
        return;
    std::memcpy(params_, data, size);
    paramSize_ = size;
}

BOOL RtEffectClip::IsSameAs(const RtObject* other) const
{
    if (!other || other->GetType() != kRtEffect)
        return FALSE;
    const auto& o = *static_cast<const RtEffectClip*>(other);
    return direction_ == o.direction_ && reverse_ == o.reverse_ && transition_ == o.transition_ && pip_ == o.pip_ &&
           chroma_ == o.chroma_ && luma_ == o.luma_ && a_ && o.a_ && a_->IsSameAs(o.a_.get()) && b_ && o.b_ &&
           b_->IsSameAs(o.b_.get());
}

template <class Operation> void RtEffectClip::EachSource(Operation operation)
{
    for (RtObject* source : Held())
        if (source)
            operation(*source);
}

// Builds the record on first use and fills in what stays constant; later calls update only the
// timing and clear the pictures. FALSE means there was no memory, and RenderFrame then draws the
// error picture.
bool RtEffectClip::PrepareRecord(LONG frame)
{
    if (!record_) {
        record_.reset(new (std::nothrow) Record);
        if (!record_)
            return false;
        const RtGeometry& g = Geometry();
        const RtRect safe = owner_->OverscanRect();
        for (HostEffectFrame& f : record_->frames)
            f = {g.width,
                 g.height,
                 nullptr,
                 {},
                 g.width,
                 g.height,
                 {kOpaque, kOpaque},
                 {safe.left, safe.top, safe.right, safe.bottom}};
        HostEffectRecord& r = record_->record;
        r.params = params_;
        r.source1 = &record_->frames[0];
        r.source2 = &record_->frames[1];
        r.destination = &record_->frames[2];
        r.direction = static_cast<BYTE>(direction_);
        r.services = owner_->Services();
    }
    HostEffectRecord& r = record_->record;
    // Counted from the effect's start: frame 105 of an effect starting at 100 is position 5.
    r.position = frame - start_;
    r.length = length_;
    r.multiple = segment_->transitionEffects > 1 ? 1 : 0;
    // The pictures of the last frame went back to the pool, so their addresses must not be reused.
    for (HostEffectFrame& f : record_->frames)
        f.pixels = nullptr;
    return true;
}

void RtEffectClip::CallEntry(short selector)
{
    if (entry_ && record_)
        entry_(selector, &record_->handle);
}

void RtEffectClip::BeginRender()
{
    EachSource([](RtObject& source) { source.BeginRender(); });
    // Frame start_ - 1 gives position -1 with null pictures, so the effect is called once before
    // its first real frame.
    if (PrepareRecord(start_ - 1))
        CallEntry(kEffectRun);
}

void RtEffectClip::GiveBackWork()
{
    owner_->GivePicture(workA_);
    owner_->GivePicture(workB_);
    workA_ = workB_ = nullptr;
}

// Dereferences both sources, so callers check a_ and b_ first. With reverse_ set, b_ is the first
// and a_ the second.
RtEffectClip::Roles RtEffectClip::SourceRoles() const
{
    RtObject& first = reverse_ ? *b_ : *a_;
    RtObject& second = reverse_ ? *a_ : *b_;
    // The DV frame goes to the source that can pass it through.
    return {first, second, !second.DirectDvMask() && first.DirectDvMask()};
}

void RtEffectClip::TakeWork()
{
    // Only a transition needs two work pictures; other effects render their first source straight
    // into the output.
    if (transition_ && !workA_)
        workA_ = owner_->TakePicture();
    if (!workB_)
        workB_ = owner_->TakePicture();
}

void RtEffectClip::StartFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (!owner_->PassRunning() || !a_ || !b_)
        return;
    const Roles r = SourceRoles();
    RtObject& first = r.first;
    RtObject& second = r.second;
    const bool toFirst = r.dvToFirst;
    TakeWork();
    if (transition_) {
        // Whichever role it plays, a_ works in workA_ and b_ in workB_, matching RenderFrame.
        BYTE* firstWork = reverse_ ? workB_ : workA_;
        BYTE* secondWork = reverse_ ? workA_ : workB_;
        first.StartFrame(frame, firstWork, toFirst ? dvFrame : nullptr);
        second.StartFrame(frame, secondWork, toFirst ? nullptr : dvFrame);
        return;
    }
    first.StartFrame(frame, picture, toFirst ? dvFrame : nullptr);
    second.StartFrame(frame, workB_, toFirst ? nullptr : dvFrame);
}

void RtEffectClip::RenderFrame(LONG frame, BYTE* picture, BYTE* dvFrame)
{
    if (!picture)
        return;
    const RtGeometry& g = Geometry();
    if (!a_ || !b_) {
        Placeholders().FillErrorPicture(picture, g.width, g.height);
        return;
    }
    const Roles r = SourceRoles();
    TakeWork();
    if (transition_) {
        if (!workA_ || !workB_ || !PrepareRecord(frame)) {
            Placeholders().FillErrorPicture(picture, g.width, g.height);
        } else {
            b_->RenderFrame(frame, workB_, reverse_ ? nullptr : dvFrame);
            a_->RenderFrame(frame, workA_, reverse_ ? dvFrame : nullptr);
            // The descriptors follow the roles: with reverse_ set, source 1 is b_'s picture and
            // source 2 is a_'s.
            record_->frames[0].pixels = reverse_ ? workB_ : workA_;
            record_->frames[1].pixels = reverse_ ? workA_ : workB_;
            record_->frames[2].pixels = picture;
            CallEntry(kEffectRun);
        }
        GiveBackWork();
        return;
    }
    if (!workB_ || !PrepareRecord(frame)) {
        Placeholders().FillErrorPicture(picture, g.width, g.height);
    } else {
        r.first.RenderFrame(frame, picture, r.dvToFirst ? dvFrame : nullptr);
        r.second.RenderFrame(frame, workB_, r.dvToFirst ? nullptr : dvFrame);
        // The output already holds the first source, so the effect gets the second as its source 1
        // and works onto the destination in place. Source 2 stays null.
        record_->frames[0].pixels = workB_;
        record_->frames[2].pixels = picture;
        CallEntry(kEffectRun);
    }
    GiveBackWork();
}

void RtEffectClip::EndRender()
{
    if (!record_)
        return;
    EachSource([](RtObject& source) { source.EndRender(); });
    // The finishing call is made only if the record's finish field was set, and must come before
    // the record is dropped. The next BeginRender builds a fresh one.
    if (record_->record.finish != 0) {
        CallEntry(kEffectFinish);
        record_->record.finish = 0;
    }
    record_.reset();
}
