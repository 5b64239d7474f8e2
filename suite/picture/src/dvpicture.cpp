/*
 * Decodes a DV frame straight into the pixels of a QImage, whose size, set beforehand through
 * FitPicture, tells the decoder the scale.
 */
#include "suite/dvpicture.h"

#include "zrsoftdv.h"

namespace suite {

bool FitPicture(QImage& picture, QSize size)
{
    if (picture.size() != size || picture.format() != QImage::Format_RGB32)
        picture = QImage(size, QImage::Format_RGB32);
    return !picture.isNull();
}

bool DecodeDvPicture(const BYTE* frame, QImage& picture)
{
    if (picture.isNull() || picture.format() != QImage::Format_RGB32)
        return false;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = picture.width();
    header.biHeight = -picture.height(); // top-down, as the image holds its rows
    header.biPlanes = 1;
    header.biBitCount = 32;
    // bits() detaches the image first, so copies sharing its pixels stay unchanged.
    return SoftCodecDecodeDV(frame, &header, picture.bits()) == 0;
}

} // namespace suite
