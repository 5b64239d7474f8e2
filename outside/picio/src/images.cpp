// Reading and writing pictures: 32-bit pictures with alpha, packed DIBs,
// and bottom-up RGB rows written in the type of a file's extension.
#include "picio.h"

#include "formats.h"

#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <cstring>
#include <new>
#include <vector>

namespace {

// What an IMG_Image pointer really points to. The pixels field points into store, so the vector
// owns the memory and the C callers see plain fields.
struct Picture : IMG_Image {
    std::vector<BYTE> store;
};

// Valid just for pictures made by IMG_Create; the downcast would be wrong for an IMG_Image a
// caller declared itself.
Picture* Body(IMG_Image* image) { return static_cast<Picture*>(image); }

// Takes the pixels of an ARGB32 image (B, G, R, A in memory).
bool Adopt(IMG_Image* image, const QImage& argb)
{
    if (!IMG_SetSize(image, argb.width(), argb.height()))
        return false;
    // IMG_SetSize has set pitch to width * 4, which is also the length of a 32-bit scan line, so
    // whole rows can be copied.
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(image->pixels + static_cast<std::size_t>(y) * image->pitch, argb.constScanLine(y),
                    static_cast<std::size_t>(image->pitch));
    return true;
}

// The picture's pixels as a QImage that shares them.
QImage View(const IMG_Image& image)
{
    // Nothing is copied: the QImage must not outlive the picture or a change of its size.
    return QImage(image.pixels, image.width, image.height, image.pitch, QImage::Format_ARGB32);
}

QImage Read(const char* path)
{
    if (!path)
        return {};
    QImageReader reader(QString::fromUtf8(path));
    // Applies the orientation stored in the file, so a photo marked as turned by 90 degrees comes
    // back with width and height exchanged.
    reader.setAutoTransform(true);
    return reader.read();
}

constexpr std::size_t kDibHeaderBytes = 40;

// Stores the value low byte first whatever the machine's byte order: 40 becomes 28 00 00 00 in
// hex.
void PutWord(BYTE* at, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<BYTE>(value >> (8 * i));
}

} // namespace

extern "C" IMG_Image* IMG_Create() { return new (std::nothrow) Picture{}; }

// Deletes as Picture so that the vector is destroyed too; IMG_Image has no virtual destructor.
// Null is accepted.
extern "C" void IMG_Destroy(IMG_Image* image) { delete Body(image); }

extern "C" BOOL IMG_SetSize(IMG_Image* image, LONG width, LONG height)
{
    if (!image || width < 0 || height < 0)
        return FALSE;
    Picture* body = Body(image);
    try {
        // The cast comes first so that the product is computed in size_t and not in the narrower
        // LONG.
        body->store.assign(static_cast<std::size_t>(width) * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    body->width = width;
    body->height = height;
    body->pitch = width * 4;
    // assign may have moved the buffer, so pixel pointers taken before this call must not be used
    // afterwards.
    body->pixels = body->store.data();
    return TRUE;
}

extern "C" BOOL IMG_Load(IMG_Image* image, const char* path)
{
    if (!image)
        return FALSE;
    const QImage picture = Read(path);
    if (picture.isNull())
        return FALSE;
    return Adopt(image, picture.convertToFormat(QImage::Format_ARGB32)) ? TRUE : FALSE;
}

extern "C" IMG_Image* IMG_Duplicate(const IMG_Image* image)
{
    if (!image)
        return nullptr;
    IMG_Image* copy = IMG_Create();
    // An empty picture gives a null QImage of size 0 x 0, and Adopt then leaves the copy empty
    // too.
    if (copy && !Adopt(copy, View(*image))) {
        IMG_Destroy(copy);
        return nullptr;
    }
    return copy;
}

extern "C" BOOL IMG_StretchARGB(IMG_Image* target, const IMG_Image* source)
{
    if (!target || !source || target->width == 0 || target->height == 0 || source->width == 0 || source->height == 0)
        return FALSE;
    const QImage scaled = View(*source)
                              .scaled(target->width, target->height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    return Adopt(target, scaled) ? TRUE : FALSE;
}

extern "C" BYTE* IMG_Load_DIB(const char* path, int bitCount)
{
    if (bitCount != 24)
        return nullptr;
    const QImage picture = Read(path);
    if (picture.isNull())
        return nullptr;
    const QImage rgb = picture.convertToFormat(QImage::Format_BGR888);
    const std::size_t width = static_cast<std::size_t>(rgb.width()), height = static_cast<std::size_t>(rgb.height());
    // Rounds up to a multiple of 4: width 75 gives 225 bytes and a stride of 228.
    const std::size_t stride = (width * 3 + 3) & ~std::size_t{3};
    // The trailing () zeroes the block, so the row padding and the header fields not set below,
    // compression among them, are 0.
    BYTE* dib = new (std::nothrow) BYTE[kDibHeaderBytes + stride * height]();
    if (!dib)
        return nullptr;
    PutWord(dib, kDibHeaderBytes);
    PutWord(dib + 4, static_cast<DWORD>(width));
    PutWord(dib + 8, static_cast<DWORD>(height));
    PutWord(dib + 12, 1 | (24u << 16)); // one plane, 24 bits
    PutWord(dib + 20, static_cast<DWORD>(stride * height));
    // Row 0 of the picture goes to the last row of the DIB, since a positive height means
    // bottom-up.
    for (std::size_t y = 0; y < height; ++y)
        std::memcpy(dib + kDibHeaderBytes + (height - 1 - y) * stride, rgb.constScanLine(static_cast<int>(y)),
                    width * 3);
    return dib;
}

extern "C" void IMG_FreeDIB(BYTE* dib) { delete[] dib; }

extern "C" BOOL IMG_Save_RGB(const char* path, const BYTE* pixels, LONG width, LONG height, int bitCount, LONG outWidth,
                             LONG outHeight)
{
    const picio::Format* format = path ? picio::WritableFormatOf(path) : nullptr;
    if (!format || !pixels || bitCount != 24 || width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0)
        return FALSE;
    const qsizetype stride = (static_cast<qsizetype>(width) * 3 + 3) & ~qsizetype{3};
    QImage picture(width, height, QImage::Format_BGR888);
    if (picture.isNull())
        return FALSE;
    // Flips the rows to top-down and copies just the pixel bytes; the source's padding is skipped
    // by stride, and scanLine accounts for QImage's own.
    for (LONG y = 0; y < height; ++y)
        std::memcpy(picture.scanLine(y), pixels + stride * (height - 1 - y), static_cast<std::size_t>(width) * 3);
    if (outWidth != width || outHeight != height)
        picture = picture.scaled(outWidth, outHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImageWriter writer(QString::fromUtf8(path), format->qtName);
    return writer.write(picture) ? TRUE : FALSE;
}
