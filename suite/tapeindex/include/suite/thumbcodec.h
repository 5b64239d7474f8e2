// The thumbnail codec: the process-wide binding of the JPEG still codec
// library, loaded by name, and the thumbnail holder's operations on
// 24-bit bottom-up pictures (rows padded to four bytes).
#pragma once

#include "media/indexdata.h"
#include "platform/bitmapinfo.h"

#include <string>
#include <vector>

namespace tapeindex {

inline constexpr const char* kStillCodecLibrary = "stillcodec.dll";

// What the class library's file exception carries: why, the system's error
// code and the file.
struct CFileException {
    enum Cause { genericException = 1, fileNotFound = 2 };
    Cause m_cause;
    LONG m_lOsError;
    std::string m_strFileName;
};

// Loads the codec into JpegCodec::CodecLibrary() unless it is there; the
// last thumbnail holder to go frees it. Throws CFileException (fileNotFound
// naming the library, or genericException when an entry point is missing).
// library: the name to load; the programs use kStillCodecLibrary.
void BindStillCodec(const char* library = kStillCodecLibrary);
// The capture program's binding: the library must load (CFileException
// fileNotFound naming it otherwise); one without both entry points is let
// go again without a word, and the holders keep their bytes without it.
void RequireStillCodec(const char* library = kStillCodecLibrary);
bool StillCodecBound();

// The codec's scale for a quality index 0-10; any other index as it stands.
int ScaleOfQualityIndex(int index);
// The quality index of the thumbnail quality setting ("QualitySetting",
// "Quality"): 5, 7, 10, 12, 15, 17, 20, 25, 30, 40 give 0-9; anything else 10.
int QualityIndexOfSetting(int setting);

// A 24-bit bottom-up picture.
struct BottomUpPicture {
    BITMAPINFOHEADER header{};
    std::vector<BYTE> bits;

    static LONG Stride(LONG width) { return (width * 3 + 3) & ~3; }
    // A picture of that size with every byte 0.
    static BottomUpPicture Blank(LONG width, LONG height);
};

// Encodes the picture into the holder with the quality index; false (holder
// unchanged) without the codec or when encoding fails.
bool EncodeThumbnail(JpegCodec& holder, const BYTE* bits, const BITMAPINFOHEADER& header, int qualityIndex);
// The header of the holder's picture; false without the codec, for an empty
// holder or a stream the codec cannot read.
bool ThumbnailInfo(const JpegCodec& holder, BITMAPINFOHEADER& header);
// The whole picture; false as for ThumbnailInfo or when decoding fails.
bool DecodeThumbnail(const JpegCodec& holder, BottomUpPicture& picture);

} // namespace tapeindex
