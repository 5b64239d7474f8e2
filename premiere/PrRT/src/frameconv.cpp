#include "frameconv.h"

#include "geometry.h"
#include "moduleinstance.h"
#include "outside.h"

#include "platform/fourcc.h"

namespace {

constexpr DWORD kYuy2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr DWORD kDvcproForm = 0x80000001u;

BITMAPINFOHEADER Yuy2(DWORD size)
{
    BITMAPINFOHEADER h{};
    h.biSize = size;
    h.biWidth = Geometry().width;
    h.biHeight = Geometry().height;
    h.biPlanes = 1;
    h.biBitCount = 16;
    h.biCompression = kYuy2;
    return h;
}

} // namespace

const BITMAPINFOHEADER& DecodeDescription() { return RtInstance().decodeDescription; }

void BuildDecodeDescription() { RtInstance().decodeDescription = Yuy2(0xC4000000u); }

BOOL EncodeStillDv(const BYTE* picture, int dvFormat, BYTE* dvFrame)
{
    const auto encode = Outside().encodeDv;
    if (!encode)
        return FALSE;
    const BITMAPINFOHEADER input = Yuy2(dvFormat == 2 ? kDvcproForm : 40);
    return encode(nullptr, &input, picture, dvFrame) != 0;
}

BOOL DecodeDv(const BITMAPINFOHEADER& options, const BYTE* dvFrame, BYTE* picture)
{
    const auto decode = Outside().decodeDv;
    return decode && decode(&options, dvFrame, &options, picture) == 0;
}
