// zrsoftdv: the software DV codec. Turns one whole DV frame (120000 bytes
// NTSC, 144000 bytes PAL) into pixels and pixels into one DV frame.
//
// Pixel formats, described by a BITMAPINFOHEADER:
// - biCompression 'YUY2' or 'UYVY', 16 bits: packed 4:2:2, rows top to bottom;
// - BI_RGB 16 bits: X1R5G5B5 (little-endian words, blue in the low bits);
// - BI_RGB 24 bits: B, G, R bytes; BI_RGB 32 bits: B, G, R, X (decoded X
//   is 255);
// - the engine's bitmap codes: 'RGBQ', '150Q', 'SFRQ', 'RSTC' (32 bits) as
//   BI_RGB 32 bits, 'RGBT', '150T' (24 bits) as BI_RGB 24 bits.
// BI_RGB rows run bottom to top for a positive biHeight and top to bottom for
// a negative one; the other forms always run top to bottom. Rows are padded
// to four bytes.
// biSize selects the form of the header:
// - 40: a plain bitmap; biSizeImage is not used.
// - 0x80000000 (decode only): a display surface; biSizeImage is the row
//   pitch in bytes, the bytes between a row's end and the pitch stay untouched.
// - 0x80000001 (encode only): the frame is written in DVCPRO form (SMPTE
//   314M, 4:1:1 in PAL too) instead of consumer DV; biSizeImage is not used.
//
// Decoding delivers the whole picture at the size asked for (any size up to
// 4096 x 4096: full 720 x lines, half, one eighth...). When the frame's VAUX
// source control pack says only one field is shown (FF clear), the picture
// is built from the field FS names (FS set: the first field, the even lines;
// clear: the second field, the odd lines).
// Encoding takes 720 x 480 (NTSC) or 720 x 576 (PAL) pictures and writes a
// consumer DV frame (IEC 61834: track application 000, subcode and VAUX
// areas laid out as a camcorder records them, source and source control
// packs for a 4:3 interlaced picture, no audio, time code or date).
//
// Every function is reentrant: the flat entries keep one codec context per
// thread, and each DvDecoder or DvEncoder object has its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/bitmapinfo.h"
#include "platform/fourcc.h"
#include "platform/wintypes.h"

using HDRVR = std::uint32_t;

constexpr DWORD ZRSOFTDV_YUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr DWORD ZRSOFTDV_UYVY = MakeFourCC('U', 'Y', 'V', 'Y');
constexpr DWORD ZRSOFTDV_RGBQ = MakeFourCC('R', 'G', 'B', 'Q');
constexpr DWORD ZRSOFTDV_SURFACE_HEADER = 0x80000000u;
constexpr DWORD ZRSOFTDV_DVCPRO_HEADER = 0x80000001u;

// The plain header of a YUY2 picture of the board's width, `lines` high.
inline BITMAPINFOHEADER ZrSoftDvYuy2Header(LONG lines)
{
    BITMAPINFOHEADER format{};
    format.biSize = 40;
    format.biWidth = 720;
    format.biHeight = lines;
    format.biPlanes = 1;
    format.biBitCount = 16;
    format.biCompression = ZRSOFTDV_YUY2;
    return format;
}

extern "C" {

// 0 on success; otherwise one of the zrsoftdv::Result values, with the
// thread's last error set (ERROR_INVALID_PARAMETER for a format or pointer
// the codec cannot use, ERROR_INVALID_DATA for a frame that is not DV).
int SoftCodecDecodeDV(const BYTE* frame, const BITMAPINFOHEADER* format, void* pixels);
// Nonzero on success; 0 on failure with the thread's last error set as above.
int SoftCodecEncodeDV(const BITMAPINFOHEADER* format, const void* pixels, BYTE* frame);

// The installable-driver entry. DRV_INSTALL (9) and the load, enable, open,
// close, disable and free messages answer DRV_OK (1); the rest 0.
LRESULT DriverProc(DWORD_PTR driverId, HDRVR driver, UINT message, LPARAM param1, LPARAM param2);

} // extern "C"

namespace zrsoftdv {

enum class Result : int {
    Ok = 0,
    BadArgument = 1,   // null pointer
    BadFormat = 2,     // pixel format, size or header form the codec does not handle
    BadFrame = 3,      // not a DV frame, or a truncated one
    CodecError = 4,    // the decoder or encoder failed on the frame
    OutOfMemory = 5,
};

// One decoding context. frame_size is the number of bytes the caller holds;
// 0 means "one whole frame, as its header says".
class DvDecoder {
public:
    DvDecoder();
    ~DvDecoder();
    DvDecoder(const DvDecoder&) = delete;
    DvDecoder& operator=(const DvDecoder&) = delete;

    Result decode(const std::uint8_t* frame, std::size_t frame_size, const BITMAPINFOHEADER& format, void* pixels);
    // Why the last call failed, for people.
    const std::string& error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One encoding context. frame_capacity is the size of the output buffer; 0
// means "large enough for the frame".
class DvEncoder {
public:
    DvEncoder();
    ~DvEncoder();
    DvEncoder(const DvEncoder&) = delete;
    DvEncoder& operator=(const DvEncoder&) = delete;

    Result encode(const BITMAPINFOHEADER& format, const void* pixels, std::uint8_t* frame, std::size_t frame_capacity);
    const std::string& error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zrsoftdv
