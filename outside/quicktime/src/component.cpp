// Components, memory blocks, handles and file specifications.
#include "component.h"

#include <cstring>
#include <new>
#include <string>

namespace quicktime {

// Reads two bytes, high byte first. The casts through unsigned char keep a byte of 0x80 or more
// from sign-extending into the upper half: 02 D0 gives 0x02D0, 720.
std::uint16_t Get16(const char* p)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) << 8 | static_cast<unsigned char>(p[1]));
}
// The high half is widened to 32 bits before the shift; a 16-bit value would be promoted to int
// and could shift into its sign bit.
std::uint32_t Get32(const char* p) { return static_cast<std::uint32_t>(Get16(p)) << 16 | Get16(p + 2); }
void Put16(char* p, std::uint16_t v)
{
    p[0] = static_cast<char>(v >> 8);
    p[1] = static_cast<char>(v);
}
void Put32(char* p, std::uint32_t v)
{
    Put16(p, static_cast<std::uint16_t>(v >> 16));
    Put16(p + 2, static_cast<std::uint16_t>(v));
}

// Uncompressed pictures are kept as component video ('yuv2'), the one
// uncompressed form this layer stores; 'dvc ' and 'dvcp' are DV.
bool IsPictureCodec(OSType codec)
{
    return codec == QtType('r', 'a', 'w', ' ') || codec == QtType('y', 'u', 'v', '2') ||
           codec == QtType('d', 'v', 'c', ' ') || codec == QtType('d', 'v', 'c', 'p');
}

bool IsSoundCompressor(OSType compressor)
{
    return compressor == QtType('s', 'o', 'w', 't') || compressor == QtType('t', 'w', 'o', 's') ||
           compressor == QtType('r', 'a', 'w', ' ') || compressor == QtType('N', 'O', 'N', 'E');
}

} // namespace quicktime

using quicktime::IsPictureCodec;
using quicktime::IsSoundCompressor;

namespace {

// Fields other than the two set here keep the defaults of ComponentRecord. Null means no memory.
// The caller owns the record and gives it back through QtCloseComponent.
ComponentInstance NewComponent(OSType type, OSType subType)
{
    auto* c = new (std::nothrow) ComponentRecord;
    if (c) {
        c->type = type;
        c->subType = subType;
    }
    return c;
}

} // namespace

ComponentInstance QtOpenDefaultComponent(OSType type, OSType subType)
{
    if (type != QtType('s', 'c', 'd', 'i') ||
        (subType != QtType('i', 'm', 'a', 'g') && subType != QtType('s', 'o', 'u', 'n')))
        return nullptr;
    return NewComponent(type, subType);
}

ComponentInstance QtOpenMatchingComponent(OSType type, OSType subType, OSType manufacturer, std::uint32_t flags,
                                          std::uint32_t mask)
{
    constexpr std::uint32_t kExporterFlags = kQtExportFromProcedures;
    // Only the bits set in mask are compared. A mask of 0 accepts whatever flags are passed, while
    // a bit in mask that the exporter lacks must be clear in flags.
    if (type != QtType('s', 'p', 'i', 't') || subType != QtType('M', 'o', 'o', 'V') ||
        manufacturer != QtType('a', 'p', 'p', 'l') || (kExporterFlags & mask) != (flags & mask))
        return nullptr;
    return NewComponent(type, subType);
}

OSErr QtCloseComponent(ComponentInstance component)
{
    if (!component)
        return kQtNoComponent;
    delete component;
    return kQtNoErr;
}

// The selector alone decides how many bytes are written through info, so the caller must pass a
// variable of the matching type: 32 bits for 'ssrt', 16 for 'ssss' and 'sscc'.
ComponentResult SCGetInfo(ComponentInstance c, OSType what, void* info)
{
    if (!c || !info)
        return kQtParamErr;
    // A subtype other than 'imag' is answered from the sound fields. 'cdec' works for both kinds
    // and picks its field by this flag.
    const bool picture = c->subType == QtType('i', 'm', 'a', 'g');
    if (picture && what == QtType('s', 'p', 't', 'l'))
        *static_cast<SCSpatialSettings*>(info) = c->spatial;
    else if (picture && what == QtType('t', 'p', 'r', 'l'))
        *static_cast<SCTemporalSettings*>(info) = c->temporal;
    else if (what == QtType('c', 'd', 'e', 'c'))
        *static_cast<OSType*>(info) = picture ? c->spatial.codecType : c->soundCompression;
    else if (!picture && what == QtType('s', 's', 'r', 't'))
        *static_cast<std::uint32_t*>(info) = c->soundRate;
    else if (!picture && what == QtType('s', 's', 's', 's'))
        *static_cast<std::int16_t*>(info) = c->soundSize;
    else if (!picture && what == QtType('s', 's', 'c', 'c'))
        *static_cast<std::int16_t*>(info) = c->soundChannels;
    else if (!picture && what == QtType('s', 's', 'c', 't'))
        *static_cast<OSType*>(info) = c->soundCompression;
    else
        return kQtNoSuchSetting;
    return kQtNoErr;
}

// Each value is checked before it is stored, so a refused call leaves the component as it was.
// 'cdec' can be read but not set here; the codec changes through 'sptl' or 'ssct'.
ComponentResult SCSetInfo(ComponentInstance c, OSType what, void* info)
{
    if (!c || !info)
        return kQtParamErr;
    const bool picture = c->subType == QtType('i', 'm', 'a', 'g');
    if (picture && what == QtType('s', 'p', 't', 'l')) {
        const auto& s = *static_cast<SCSpatialSettings*>(info);
        if (!IsPictureCodec(s.codecType) || s.spatialQuality > 1023)
            return kQtNoSuchSetting;
        c->spatial = s;
    } else if (picture && what == QtType('t', 'p', 'r', 'l')) {
        c->temporal = *static_cast<SCTemporalSettings*>(info);
    } else if (!picture && what == QtType('s', 's', 'r', 't')) {
        const std::uint32_t rate = *static_cast<std::uint32_t*>(info);
        // The shift leaves whole hertz: 48000u << 16 gives 48000, but a plain 48000 without the
        // shift gives 0 and is refused.
        if (rate >> 16 < 8000 || rate >> 16 > 96000)
            return kQtParamErr;
        c->soundRate = rate;
    } else if (!picture && what == QtType('s', 's', 's', 's')) {
        if (*static_cast<std::int16_t*>(info) != 16)
            return kQtParamErr;
        c->soundSize = 16;
    } else if (!picture && what == QtType('s', 's', 'c', 'c')) {
        const std::int16_t channels = *static_cast<std::int16_t*>(info);
        if (channels != 1 && channels != 2)
            return kQtParamErr;
        c->soundChannels = channels;
    } else if (!picture && what == QtType('s', 's', 'c', 't')) {
        const OSType compressor = *static_cast<OSType*>(info);
        if (!IsSoundCompressor(compressor))
            return kQtNoSuchSetting;
        c->soundCompression = compressor;
    } else {
        return kQtNoSuchSetting;
    }
    return kQtNoErr;
}

Ptr QtNewPointer(std::int32_t size)
{
    if (size < 0)
        return nullptr;
    // The extra byte makes a size of 0 still allocate, so null means a failure, and leaves a zero
    // after the caller's bytes.
    return static_cast<Ptr>(std::calloc(1, static_cast<std::size_t>(size) + 1));
}

void QtFreePointer(Ptr p) { std::free(p); }

// A handle points at a block that starts with its size.
Handle QtNewHandle(std::int32_t size)
{
    if (size < 0)
        return nullptr;
    auto* block = static_cast<char*>(std::calloc(1, sizeof(std::int32_t) + static_cast<std::size_t>(size)));
    auto* handle = static_cast<char**>(std::malloc(sizeof(char*)));
    // Either allocation may have failed alone; free ignores null, so both can be released without
    // asking which.
    if (!block || !handle) {
        std::free(block);
        std::free(handle);
        return nullptr;
    }
    // The size sits just before the data and *handle points past it. QtHandleSize and QtFreeHandle
    // step back by the same four bytes, so *handle must not be changed by its user.
    std::memcpy(block, &size, sizeof size);
    *handle = block + sizeof(std::int32_t);
    return handle;
}

void QtFreeHandle(Handle h)
{
    if (!h)
        return;
    // The block goes first, because its address is read out of the handle itself.
    std::free(*h - sizeof(std::int32_t));
    std::free(h);
}

std::int32_t QtHandleSize(Handle h)
{
    if (!h)
        return 0;
    // A null handle and an empty one both report 0.
    std::int32_t size = 0;
    std::memcpy(&size, *h - sizeof(std::int32_t), sizeof size);
    return size;
}

Fixed QtFixRatio(std::int16_t a, std::int16_t b)
{
    // Division by zero saturates by the sign of a, and 0 / 0 counts as positive.
    if (b == 0)
        return a < 0 ? static_cast<Fixed>(0x80000000u) : 0x7FFFFFFF;
    // The quotient is cut toward zero: 2997 / 100 is 196411392 / 100, which gives 1964113 or
    // 0x1DF851.
    return static_cast<Fixed>((static_cast<std::int64_t>(a) << 16) / b);
}

OSErr QtMakeFileSpec(std::int16_t vRefNum, std::int32_t dirID, const unsigned char* path, QtFileSpec* spec)
{
    if (!path || !spec || path[0] == 0)
        return kQtParamErr;
    spec->vRefNum = vRefNum;
    spec->parID = dirID;
    // The first byte is the length, so length + 1 bytes are copied, at most 256. No terminating
    // zero is added.
    std::memcpy(spec->name, path, static_cast<std::size_t>(path[0]) + 1);
    return kQtNoErr;
}

// The alias holds the path, without its length byte.
OSErr QtNewAlias(const QtFileSpec* spec, Handle* alias)
{
    if (!spec || !alias)
        return kQtParamErr;
    *alias = QtNewHandle(spec->name[0]);
    if (!*alias)
        return kQtNoMemory;
    // The handle's size is the path's length, which is how the exporter later knows where the path
    // ends. The caller frees the handle.
    std::memcpy(**alias, spec->name + 1, spec->name[0]);
    return kQtNoErr;
}
