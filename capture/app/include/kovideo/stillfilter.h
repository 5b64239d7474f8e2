// Still pictures from two DV frames, without a window: the field marks that
// tell the decoder which lines to build the picture from, the de-interlace
// filter that rebuilds one field's lines from the other, the output size and
// the default file name.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kovideo {

// Settings "StillCapField" and "StillCapMode".
enum StillField : int { kStillFrame = 0, kStillOddField = 1, kStillEvenField = 2 };
enum StillFiltering : int { kStillNoFiltering = 0, kStillFullScreen = 1, kStillMotionOnly = 2 };

inline constexpr int kStillWidth = 720;

// Byte 3 of every VAUX source control pack of the frame: one field shown
// (odd 0x5C, even 0x1C) when a field is taken without filtering, both
// (0xFC) otherwise.
void MarkStillFields(BYTE* frame, bool pal, int field, int mode);
inline bool StillFilterOn(int field, int mode) { return field != kStillFrame && mode != kStillNoFiltering; }

struct StillSize {
    LONG width = 0, height = 0;
    bool operator==(const StillSize&) const = default;
};
// The saved picture's size: 16:9 wide, else square pixels, else the frame's.
StillSize StillOutputSize(bool pal, bool wide, bool square);

// "Clip0000" in folder with the extension of file type 3-6, else ".bmp".
std::string DefaultStillName(const std::string& folder, int fileType);

// The de-interlace filter on 16-bit planes (8 fraction bits), made once.
class FieldFilter {
public:
    explicit FieldFilter(int height);
    int Height() const { return height_; }
    // Frames A and B as YUY2 (720 pixels wide, top row first) into 24-bit
    // rows bottom-up (B, G, R, 2160 bytes each). Field: kStillOddField keeps
    // the even picture lines (from 0), kStillEvenField the odd ones; frame B
    // serves only the motion test of kStillMotionOnly.
    void Run(const BYTE* a, const BYTE* b, int field, int mode, BYTE* rgb);

private:
    void LoadPlanes(const BYTE* a, const BYTE* b, int mode);
    void LumaLine(int row, int mode);
    void SmoothWeights(int row);
    void ChromaPass(int mode);
    void WriteRgb(BYTE* rgb) const;
    std::uint16_t& Y(int row, int x) { return luma_[static_cast<std::size_t>(row) * kStillWidth + x]; }
    std::uint16_t& C(int row, int x) { return chroma_[static_cast<std::size_t>(row) * kStillWidth + x]; }

    int height_;
    std::vector<std::uint16_t> luma_, chroma_;
    // The line being rebuilt in motion-only filtering: new values and weights.
    std::vector<int> newValue_, weight_, motion_;
};

} // namespace kovideo
