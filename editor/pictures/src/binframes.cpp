/*
 * Turns a still image or a colour clip's name into one DV frame. A still is loaded as a packed DIB
 * and checked against its size, brought to 24-bit bottom-up rows, scaled into a 720-pixel frame
 * unless it already fits exactly, and encoded. A colour clip is painted into a 32-bit map and goes
 * to the same encoder. Audio and the 16:9 mark are put into the finished frame last, after the
 * encoder has succeeded.
 */
#include "koedit/binframes.h"

#include "koedit/colorclip.h"
#include "koedit/dib.h"
#include "media/avithread.h"
#include "media/mltavi.h"
#include "media/packedit.h"
#include "media/scale.h"
#include "picio.h"
#include "zrcommon.h"
#include "zrsoftdv.h"

#include <QImage>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <unistd.h>

namespace koedit {

namespace {

constexpr LONG kFrameWidth = 720;

// Compares the last three characters without asking for a dot. The length test keeps the pointer
// from starting before the string.
bool IsBmpFile(const std::string& path)
{
    return path.size() >= 3 && strcasecmp(path.c_str() + path.size() - 3, "bmp") == 0;
}

BITMAPINFOHEADER EncoderHeader(const FrameFormat& format, WORD bits, DWORD compression)
{
    BITMAPINFOHEADER h{};
    h.biSize = format.dvcpro ? ZRSOFTDV_DVCPRO_HEADER : 40;
    h.biWidth = kFrameWidth;
    h.biHeight = format.Lines();
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biCompression = compression;
    // For NTSC at 24 bits this is 480 * 720 * 3 = 1,036,800 bytes. The positive height above
    // declares the rows bottom-up, as the buffers here are filled.
    h.biSizeImage = format.dvcpro ? 0 : static_cast<DWORD>(format.Lines()) * kFrameWidth * bits / 8;
    return h;
}

// The encoded frame gets silent audio and, in 16:9 editing, the 16:9 mark.
void FinishFrame(BYTE* frame, const FrameFormat& format, CAVIThread& reader)
{
    reader.WriteSilentAudio(0, frame, 0, FALSE);
    if (format.wide)
        MarkFrameWide(frame);
}

// A 24-bit bottom-up buffer of a DIB (rows padded to 4 bytes): the pixels
// of a 24-bit DIB as they are, any other drawn out through its palette.
std::vector<BYTE> Rgb24Rows(const BYTE* dib, LONG width, LONG height)
{
    // Rounds a row up to a multiple of 4: 5 pixels take 15 bytes and are stored in 16.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    // BGR888 has the byte order of a 24-bit DIB, so rows can be copied whole. A DIB that cannot be
    // drawn gives a null image and an empty result, which the caller's size check catches.
    const QImage image = DibImage(dib).convertToFormat(QImage::Format_BGR888);
    if (image.isNull())
        return {};
    std::vector<BYTE> rows(stride * static_cast<std::size_t>(height));
    for (LONG y = 0; y < height; ++y)
        std::memcpy(rows.data() + stride * static_cast<std::size_t>(height - 1 - y), image.constScanLine(y),
                    static_cast<std::size_t>(width) * 3);
    return rows;
}

} // namespace

std::string CantFindMessage(const std::string& path) { return "Can't Find " + path; }
std::string CantReadMessage(const std::string& path) { return "Can't Read " + path; }

std::vector<BYTE> LoadStillDib(const std::string& path, std::string& error)
{
    // Opened only to tell the two messages apart: any failure to open reports "Can't Find", and
    // later trouble "Can't Read".
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = CantFindMessage(path);
        return {};
    }
    ::close(fd);
    std::vector<BYTE> dib;
    if (IsBmpFile(path)) {
        CNoBufferingFile file;
        if (file.Open(path, CNoBufferingFile::modeRead))
            dib = LoadDibFromFile(file);
    } else if (IMG_Initialize()) {
        if (BYTE* loaded = IMG_Load_DIB(path.c_str(), 24)) {
            // The height may be negative for top-down rows, so its absolute value counts. At 24
            // bits there is no colour table, and the 40-byte header plus these rows is the whole
            // DIB, copied before the library frees its own.
            const DWORD bits = static_cast<DWORD>((DibWidth(loaded) * 3 + 3) & ~3) * std::abs(DibHeight(loaded));
            dib.assign(loaded, loaded + 40 + bits);
            IMG_FreeDIB(loaded);
        }
        IMG_Terminate();
    }
    // A header or rows reaching past the file's end are refused here, before
    // the thumbnail or the frame walks them.
    if (dib.size() < 40 || !DibFits(dib.data(), dib.size())) {
        error = CantReadMessage(path);
        return {};
    }
    return dib;
}

QRect FitInBox(LONG width, LONG height, LONG boxWidth, LONG boxHeight)
{
    // The larger ratio wins so that both sides fit: 200 x 100 in a box of 80 x 60 gives 2.5, a
    // picture of 80 x 40 with 10 rows free above it.
    const double s = std::max(double(width) / boxWidth, double(height) / boxHeight);
    const int w = static_cast<int>(width / s);
    const int h = static_cast<int>(height / s);
    return {static_cast<int>((boxWidth - w) / 2), static_cast<int>((boxHeight - h) / 2), w, h};
}

QRect FitStillInFrame(LONG width, LONG height, const FrameFormat& format)
{
    // Each case fits the still into a frame of square pixels, then stretches it to 720 wide or to
    // full height. In NTSC 4:3, 640 x 480 fills the frame (640 * 1.125 = 720), while 720 x 480
    // gives e = 1.125 and becomes 720 x 426, 27 rows from the top.
    const double W = width, H = height, T = format.Lines();
    double w = 0, h = 0;
    if (!format.wide && !format.pal) {
        const double e = std::max(W / 640, H / T);
        w = W / e * 1.125;
        h = H / e;
    } else if (!format.wide) {
        const double e = std::max(W / 720, H * 1.067 / T);
        w = W / e;
        h = H / e * 1.067;
    } else if (!format.pal) {
        const double e = std::max(W / 856, H / T);
        w = W / e * 720 / 856;
        h = H / e;
    } else {
        const double e = std::max(W / 1024, H / T);
        w = W / e * 0.703125;
        h = H / e;
    }
    // The limits keep the rectangle inside the pixel buffer it is scaled into.
    const int iw = std::min(static_cast<int>(w), 720);
    const int ih = std::min(static_cast<int>(h), static_cast<int>(T));
    return {(720 - iw) / 2, (static_cast<int>(T) - ih) / 2, iw, ih};
}

bool EncodeStillFrame(const std::string& path, BYTE* frame, const FrameFormat& format, CAVIThread& reader,
                      std::string& error)
{
    const std::vector<BYTE> dib = LoadStillDib(path, error);
    // LoadStillDib does not clear error, so the caller must pass it empty or a good picture is
    // refused.
    if (dib.empty() || !error.empty())
        return false;
    const LONG W = DibWidth(dib.data());
    const LONG H = std::abs(DibHeight(dib.data()));
    const LONG T = format.Lines();
    WORD bitCount = 0;
    std::memcpy(&bitCount, dib.data() + 14, 2);
    const bool bottomUp24 = bitCount == 24 && DibHeight(dib.data()) > 0;
    const BITMAPINFOHEADER header = EncoderHeader(format, 24, BI_RGB);
    std::vector<BYTE> source =
        bottomUp24 ? std::vector<BYTE>(FindDibBits(dib.data()), dib.data() + dib.size()) : Rgb24Rows(dib.data(), W, H);
    // Guards the encoder and the scaler, which read H full rows; an empty result of Rgb24Rows ends
    // here too.
    if (source.size() < ((static_cast<std::size_t>(W) * 3 + 3) & ~std::size_t{3}) * static_cast<std::size_t>(H)) {
        error = CantReadMessage(path);
        return false;
    }
    int encoded = 0;
    // A 4:3 still of exactly the frame's size is encoded pixel for pixel. Through FitStillInFrame
    // an NTSC one would shrink to 426 lines.
    if (!format.wide && bottomUp24 && W == kFrameWidth && H == T) {
        encoded = SoftCodecEncodeDV(&header, source.data(), frame);
    } else {
        // The buffer starts as zeros, so whatever the still does not cover stays black. Rows of
        // 2160 bytes need no padding.
        std::vector<BYTE> pixels(static_cast<std::size_t>(T) * kFrameWidth * 3);
        const QRect r = FitStillInFrame(W, H, format);
        // Both buffers run bottom-up: the rectangle's rows counted from the bottom.
        const ScaleRect destination{r.left(), T - r.top() - r.height(), r.left() + r.width(), T - r.top()};
        StretchBilinear(pixels.data(), source.data(), destination, ScaleRect{0, 0, W, H}, kFrameWidth * 3, 3);
        encoded = SoftCodecEncodeDV(&header, pixels.data(), frame);
    }
    if (!encoded) {
        error = CantReadMessage(path);
        return false;
    }
    FinishFrame(frame, format, reader);
    return true;
}

bool EncodeColorFrame(const std::string& name, BYTE* frame, const FrameFormat& format, CAVIThread& reader)
{
    ColorClipSettings settings;
    if (!ParseColorClipName(name, settings))
        return false;
    // The deleter frees the map on every return below.
    std::unique_ptr<MyBmp, void (*)(MyBmp*)> map(
        MyBmpAlloc(kFrameWidth, format.Lines(), 32, MakeFourCC('R', 'G', 'B', 'Q'), 0), MyBmpFree);
    if (!map)
        return false;
    FillColorClip(map.get(), settings);
    // Depth and compression must describe the map filled above, 32 bits a pixel in RGBQ.
    const BITMAPINFOHEADER header = EncoderHeader(format, 32, ZRSOFTDV_RGBQ);
    if (!SoftCodecEncodeDV(&header, map->pixels, frame))
        return false;
    FinishFrame(frame, format, reader);
    return true;
}

} // namespace koedit
