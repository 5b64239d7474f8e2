/*
 * Binds a JPEG library to the one handle that the whole process shares and drives its two entry
 * points through callbacks. Encoding pulls rows out of a bottom-up picture and gathers the stream
 * in a vector; decoding asks for the size first and then runs again for the rows. Binding has to
 * come first, since without a library the encode, info and decode functions return false. The
 * callbacks find their state through the context pointer, and results reach the caller only after
 * the codec has returned 0.
 */
#include "suite/thumbcodec.h"

#include "platform/lasterror.h"
#include "platform/module.h"
#include "stillcodec.h"

#include <cstring>
#include <new>

namespace tapeindex {

namespace {

// Indexed by quality index, one entry longer than the settings below: index 10 is where an
// unlisted setting goes. Setting 12 is index 3 and so scale 17; setting 33 gives index 10 and
// scale 281.
constexpr int kQualityScales[] = {3, 7, 13, 17, 26, 31, 42, 64, 90, 161, 281};
constexpr int kQualitySettings[] = {5, 7, 10, 12, 15, 17, 20, 25, 30, 40};

using EncodeEntry = decltype(&JpegEncode);
using DecodeEntry = decltype(&JpegDecode);

// Looked up afresh on each use, so no entry pointer outlives the library it came from. Null when
// nothing is bound or the name is absent.
template <class Entry> Entry CodecEntry(const char* name)
{
    HMODULE library = JpegCodec::CodecLibrary();
    return library ? reinterpret_cast<Entry>(GetProcAddress(library, name)) : nullptr;
}

// A bottom-up picture seen as the top-down rows the codec reads and writes.
struct PictureRows {
    BYTE* bits;
    LONG height;
    LONG stride;

    // Flips the row number: in a picture 120 rows high, codec row 0 lies at stored row 119. y must
    // stay below height.
    BYTE* Row(int y, int x) const { return bits + static_cast<std::size_t>(height - 1 - y) * stride + x * 3; }
};

struct EncodeContext {
    PictureRows rows;
    std::vector<BYTE> output;
};

int AppendOutput(const BYTE* data, int length, void* context)
{
    auto* c = static_cast<EncodeContext*>(context);
    try {
        c->output.insert(c->output.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        // The exception is caught here so that it does not unwind through the codec's code; 0 is
        // returned in place of the length.
        return 0;
    }
    return length;
}

int ReadRows(BYTE* destination, int stride, int x, int y, int width, int count, void* context)
{
    const PictureRows& rows = static_cast<EncodeContext*>(context)->rows;
    for (int r = 0; r < count; ++r)
        std::memcpy(destination + static_cast<std::ptrdiff_t>(r) * stride, rows.Row(y + r, x),
                    static_cast<std::size_t>(width) * 3);
    return 0;
}

struct DecodeContext {
    const std::vector<BYTE>* stream;
    std::size_t position = 0;
    PictureRows rows{nullptr, 0, 0};
};

int ReadBytes(BYTE* destination, int length, void* context)
{
    auto* c = static_cast<DecodeContext*>(context);
    // Clipped to what is left of the stream, so position never passes its end and a read there
    // returns 0.
    const std::size_t n = std::min(static_cast<std::size_t>(length), c->stream->size() - c->position);
    if (n)
        std::memcpy(destination, c->stream->data() + c->position, n);
    c->position += n;
    return static_cast<int>(n);
}

int WriteRows(const BYTE* source, int stride, int x, int y, int width, int count, void* context)
{
    const PictureRows& rows = static_cast<DecodeContext*>(context)->rows;
    for (int r = 0; r < count; ++r) {
        // The codec may hand over more rows than the picture has left. With height 10, y 8 and
        // count 8, rows 8 and 9 are copied and the others dropped, since Row would point before
        // the buffer.
        if (y + r >= rows.height)
            break;
        std::memcpy(rows.Row(y + r, x), source + static_cast<std::ptrdiff_t>(r) * stride,
                    static_cast<std::size_t>(width) * 3);
    }
    return 0;
}

BITMAPINFOHEADER Header24(LONG width, LONG height)
{
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 24;
    return h;
}

} // namespace

namespace {

// Loads the library unless it is bound: the module when it has both entry
// points, else null with *error set; throws when it cannot be loaded.
HMODULE LoadStillCodec(const char* library, LONG* error)
{
    HMODULE module = LoadLibrary(library);
    if (!module)
        throw CFileException{CFileException::fileNotFound, static_cast<LONG>(GetLastError()), library};
    if (!GetProcAddress(module, "JpegEncode") || !GetProcAddress(module, "JpegDecode")) {
        *error = static_cast<LONG>(GetLastError());
        // The error code is taken before this call, which may set its own.
        FreeLibrary(module);
        return nullptr;
    }
    return module;
}

} // namespace

void BindStillCodec(const char* library)
{
    // A library already bound stays, even if another name is asked for now.
    if (JpegCodec::CodecLibrary())
        return;
    LONG error = 0;
    // LoadStillCodec throws before the assignment when the library does not load, so the handle
    // stays null and a later call tries again.
    JpegCodec::CodecLibrary() = LoadStillCodec(library, &error);
    if (!JpegCodec::CodecLibrary())
        throw CFileException{CFileException::genericException, error, library};
}

void RequireStillCodec(const char* library)
{
    LONG error = 0;
    // A null result is simply stored: the error is not passed on, and StillCodecBound tells the
    // caller which way it went.
    if (!JpegCodec::CodecLibrary())
        JpegCodec::CodecLibrary() = LoadStillCodec(library, &error);
}

bool StillCodecBound() { return JpegCodec::CodecLibrary() != nullptr; }

int ScaleOfQualityIndex(int index) { return index >= 0 && index <= 10 ? kQualityScales[index] : index; }

int QualityIndexOfSetting(int setting)
{
    for (int i = 0; i < 10; ++i)
        if (kQualitySettings[i] == setting)
            return i;
    return 10;
}

BottomUpPicture BottomUpPicture::Blank(LONG width, LONG height)
{
    BottomUpPicture p;
    p.header = Header24(width, height);
    p.bits.assign(static_cast<std::size_t>(Stride(width)) * static_cast<std::size_t>(height), 0);
    return p;
}

bool EncodeThumbnail(JpegCodec& holder, const BYTE* bits, const BITMAPINFOHEADER& header, int qualityIndex)
{
    const auto encode = CodecEntry<EncodeEntry>("JpegEncode");
    if (!encode || header.biWidth <= 0 || header.biHeight <= 0)
        return false;
    try {
        const LONG stride = BottomUpPicture::Stride(header.biWidth);
        // A copy, because PictureRows takes a writable pointer while the caller's bits are const.
        // The caller must supply stride times height bytes, padding included: a width of 5 makes
        // rows of 16 bytes, not 15.
        std::vector<BYTE> working(bits, bits + static_cast<std::size_t>(stride) * header.biHeight);
        EncodeContext context{{working.data(), header.biHeight, stride}, {}};
        if (encode(AppendOutput, ReadRows, header.biWidth, header.biHeight, 0, 0, header.biWidth, header.biHeight,
                   kStillComponentsBgr, kStillOptionsBaseline420, ScaleOfQualityIndex(qualityIndex), 0, 0, 0,
                   &context) != 0)
            return false;
        // Replaced only now, so a failed encode leaves the holder's old thumbnail.
        holder.m_bytes = std::move(context.output);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ThumbnailInfo(const JpegCodec& holder, BITMAPINFOHEADER& header)
{
    const auto decode = CodecEntry<DecodeEntry>("JpegDecode");
    if (!decode || holder.m_bytes.empty())
        return false;
    DecodeContext context{&holder.m_bytes};
    StillSize size{};
    // The first argument 0 goes with a size to fill and no row callback; DecodeThumbnail passes 1
    // with a row callback and no size.
    if (decode(0, ReadBytes, nullptr, &size, &context) != 0)
        return false;
    header = Header24(size.width, size.height);
    return true;
}

bool DecodeThumbnail(const JpegCodec& holder, BottomUpPicture& picture)
{
    BITMAPINFOHEADER header{};
    if (!ThumbnailInfo(holder, header))
        return false;
    try {
        BottomUpPicture decoded = BottomUpPicture::Blank(header.biWidth, header.biHeight);
        // A new context, because the size pass has moved its own position on; this pass must read
        // from byte 0.
        DecodeContext context{&holder.m_bytes};
        context.rows = {decoded.bits.data(), header.biHeight, BottomUpPicture::Stride(header.biWidth)};
        // Not checked for null: ThumbnailInfo has just called the same entry.
        if (CodecEntry<DecodeEntry>("JpegDecode")(1, ReadBytes, WriteRows, nullptr, &context) != 0)
            return false;
        picture = std::move(decoded);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace tapeindex
