#include "navicontrols/thumbnail.h"

#include "navicontrols/dvframeinfo.h"
#include "suite/thumbcodec.h"
#include "zrsoftdv.h"

#include <new>

namespace navi {

namespace {

constexpr int kDisplayWidth = 80;
constexpr int kDisplayHeight = 60;

} // namespace

int MakeEntryThumbnail(tapeindex::IndexEntry& entry, BYTE* frame, bool pal, int qualitySetting)
{
    tapeindex::BottomUpPicture picture;
    try {
        picture = tapeindex::BottomUpPicture::Blank(720, pal ? 576 : 480);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    PatchSourceControl(frame, pal);
    if (SoftCodecDecodeDV(frame, &picture.header, picture.bits.data()) != 0 ||
        !tapeindex::EncodeThumbnail(entry.data->m_thumbnail, picture.bits.data(), picture.header,
                                    tapeindex::QualityIndexOfSetting(qualitySetting)))
        return -1;
    try {
        return MakeDisplayBitmap(entry) ? 1 : -2;
    } catch (const std::bad_alloc&) {
        return -2;
    }
}

QImage ThumbnailPicture(const JpegCodec& holder)
{
    tapeindex::BottomUpPicture picture;
    if (!tapeindex::DecodeThumbnail(holder, picture))
        return {};
    const int width = picture.header.biWidth, height = picture.header.biHeight;
    const QImage bottomUp(picture.bits.data(), width, height, tapeindex::BottomUpPicture::Stride(width),
                          QImage::Format_BGR888);
    return bottomUp.mirrored(false, true);
}

bool MakeDisplayBitmap(tapeindex::IndexEntry& entry)
{
    const QImage picture = ThumbnailPicture(entry.data->m_thumbnail);
    if (picture.isNull())
        return false;
    const QImage small = picture.scaled(kDisplayWidth, kDisplayHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    tapeindex::DisplayBitmap& display = entry.display;
    display.width = kDisplayWidth;
    display.height = kDisplayHeight;
    display.planes = 1;
    display.bitsPerPixel = 32;
    display.bits.assign(small.constBits(), small.constBits() + small.sizeInBytes());
    return true;
}

QImage DisplayImage(const tapeindex::DisplayBitmap& display)
{
    if (display.Empty())
        return {};
    return QImage(display.bits.data(), display.width, display.height, display.width * 4, QImage::Format_RGB32).copy();
}

} // namespace navi
