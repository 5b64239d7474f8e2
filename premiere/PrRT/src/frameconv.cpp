/*
 * Describes YUY2 pictures to the realtime codec and calls its encode and decode entries, returning
 * FALSE when an entry is not there.
 */
#include "frameconv.h"

#include "geometry.h"
#include "outside.h"

#include "platform/fourcc.h"

namespace {

constexpr DWORD kYuy2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr DWORD kDvcproForm = 0x80000001u;

BITMAPINFOHEADER Yuy2(const RtGeometry& geometry, DWORD size)
{
    BITMAPINFOHEADER h{};
    h.biSize = size;
    h.biWidth = geometry.width;
    h.biHeight = geometry.height;
    h.biPlanes = 1;
    h.biBitCount = 16;
    h.biCompression = kYuy2;
    return h;
}

} // namespace

BITMAPINFOHEADER DecodeDescriptionFor(const RtGeometry& geometry) { return Yuy2(geometry, 0xC4000000u); }

BOOL EncodeStillDv(const RtOutsideEntries& codec, const RtGeometry& geometry, const BYTE* picture, int dvFormat,
                   BYTE* dvFrame)
{
    if (!codec.encodeDv)
        return FALSE;
    // The size field doubles as an option: the DVCPRO form, or 40, the plain size of a bitmap
    // header.
    const BITMAPINFOHEADER input = Yuy2(geometry, dvFormat == 2 ? kDvcproForm : 40);
    return codec.encodeDv(nullptr, &input, picture, dvFrame) != 0;
}

BOOL DecodeDv(const RtOutsideEntries& codec, const BITMAPINFOHEADER& options, const BYTE* dvFrame, BYTE* picture)
{
    // The entries report success in opposite ways: decodeDv with 0, encodeDv with a nonzero value.
    return codec.decodeDv && codec.decodeDv(&options, dvFrame, &options, picture) == 0;
}
