// TitleMotionParams: the filter's settings, kept by the editor with the clip
// as a 1520-byte block. In memory the block is this record, whose
// EffectContext points into the record itself; Load takes a stored block up
// (re-establishing those pointers), Store writes it back with every pointer
// slot 0.
#pragma once

#include "fxhost.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

constexpr std::size_t kTitleParamsSize = 1520;
constexpr std::int32_t kTitleParamsVersion = 1000000;
constexpr std::int32_t kMotionPage = 2;
constexpr std::size_t kEffectNameSize = 512;
constexpr std::size_t kEffectParamsSize = 32;

struct TitleBox {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const TitleBox&) const = default;
};

struct TitleMotionParams {
    std::int32_t version = kTitleParamsVersion;
    std::int32_t page = kMotionPage;
    char clipPath[260] = {};
    std::int32_t isPtl = 0;
    TitleBox box;
    std::int32_t pal = 0;
    char inEffectName[kEffectNameSize] = "Dissolve";
    char outEffectName[kEffectNameSize] = "Dissolve";
    BYTE inParams[kEffectParamsSize] = {}; // first byte 0: never filled
    BYTE outParams[kEffectParamsSize] = {};
    EffectContext context;
    YuvaImage title{};

    // The defaults of a new block, pointers established.
    TitleMotionParams();
    TitleMotionParams(const TitleMotionParams& other) { *this = other; }
    TitleMotionParams& operator=(const TitleMotionParams& other);

    // The context's pointers into this record again.
    void Rebind();
};

using StoredTitleParams = std::array<BYTE, kTitleParamsSize>;

// Text into one of the block's fixed fields: cut to leave room for the
// terminator, the rest zeroed, so that the stored block carries no old bytes.
template <std::size_t N>
void CopyTextField(char (&to)[N], const char* from)
{
    const std::string_view text(from, strnlen(from, N - 1));
    std::fill(std::copy(text.begin(), text.end(), to), std::end(to), '\0');
}

// Field by field, little-endian; pointer slots are written as 0.
void StoreTitleParams(const TitleMotionParams& params, BYTE* block);
// The block taken up, pointers re-established: an effect's parameter
// pointer is set when its area has been filled.
void LoadTitleParams(const BYTE* block, TitleMotionParams& params);

// The longest title a block may name, in frames: twice it, the effects'
// field steps, still fits 32 bits.
constexpr std::int32_t kMaxTitleFrames = 0x3FFFFFFF;

// A stored block may hold any times: before drawing, the title's length is
// held to 0..kMaxTitleFrames and each phase to 0..that length, the most the
// sheet lets a user set.
void HoldTitleTimes(EffectContext& context);

struct PtlColour {
    BYTE red;
    BYTE green;
    BYTE blue;
};

// The background colour of a ".ptl" title file: the eighth line after the
// one holding "[TL_L]", a decimal number, red in its lowest byte. None when
// the file cannot be read or has no such line.
std::optional<PtlColour> ReadPtlBackground(const std::string& path);
