// The transition plug-in interface: what a host and a transition plug-in of
// the "Effect" folder exchange through the plug-in's one export,
// FunctionControl (variant, code, data). The frame record that codes 21, 30
// and 31 carry is in transitionframe.h.
//
// Hosts and plug-ins are built separately and meet only here. Parameter
// blocks are stored by hosts in project files, so every block keeps its exact
// byte layout (little-endian, packed).
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Defined in transitionframe.h.
struct TransitionFrame;

// FunctionControl codes. An unknown variant or code gives 0.
enum FunctionControlCode : std::int32_t {
    FC_GET_CONSTANT = 0,    // a constant of the variant (100, 101 or 105)
    FC_GET_NAME = 1,        // data: 260-byte buffer for the display name; 1
    FC_GET_CATEGORY = 3,    // data: buffer of at least 8 bytes; 1
    FC_GET_PARAM_SIZE = 10, // size of the variant's parameter block
    FC_GET_PARAMS = 11,     // data: buffer of the block size; copies the current block out; 1
    FC_SET_PARAMS = 12,     // data: a block; loads it as the current block; 1
    FC_HAS_SETUP = 20,      // 1: the variant has a settings dialog
    FC_RUN_SETUP = 21,      // data: TransitionFrame; 1 for OK, 0 for Cancel
    FC_BEGIN_RENDER = 30,   // data: TransitionFrame; begins a render run; 1
    FC_RENDER_FRAME = 31,   // data: TransitionFrame; renders its current frame; 1
    FC_END_RENDER = 32,     // ends the render run; 1
};

constexpr std::size_t TRANSITION_NAME_SIZE = 260;

// The exported entry, looked up as "_FunctionControl@12".
using FunctionControlFn = std::int32_t (*)(std::int32_t variant, std::int32_t code, void* data);

// Parameter blocks of the slide and wipe plug-ins: this 8-byte header, the
// variant's own fields, and a 68-byte KeyFrameCurve as the last bytes.
// Circle blocks are plain runs of 32-bit words without this header.
#pragma pack(push, 1)
struct TransitionParams {
    BYTE version;      // TRANSITION_PARAMS_VERSION
    BYTE reserved1;    // 0
    WORD size;         // block size in bytes, as code 10 reports it
    BYTE previewFlags; // PREVIEW_* bits
    BYTE reserved2[3]; // 0
};
#pragma pack(pop)
static_assert(sizeof(TransitionParams) == 8);

constexpr BYTE TRANSITION_PARAMS_VERSION = 2;
constexpr std::size_t TRANSITION_CURVE_SIZE = 68;

// Preview flags.
constexpr BYTE PREVIEW_VIDEO_FRAMES = 0x01;    // video frames instead of letter cards
constexpr BYTE PREVIEW_ACTUAL_DURATION = 0x02; // play at the transition's own length
constexpr BYTE PREVIEW_OVER_SCAN = 0x04;       // mark the safe area's corners
constexpr BYTE PREVIEW_FLAGS_DEFAULT = PREVIEW_ACTUAL_DURATION;

// The answer of the codes that copy bytes out of or into the plug-in (3, 11
// and 12): 0 when the host gave no buffer, else 1 with the bytes copied.
inline std::int32_t CopyForHost(void* to, const void* from, std::size_t size)
{
    if (!to || !from)
        return 0;
    std::memcpy(to, from, size);
    return 1;
}

// The older layout of slide and wipe blocks, still accepted by code 12: a run
// of 32-bit words, word 0 the preview's video-frames flag (so the first byte
// is below 2), word 1 the reverse flag, then the variant's old fields.
constexpr int OLD_PARAMS_VIDEO_FRAMES_WORD = 0;
constexpr int OLD_PARAMS_REVERSE_WORD = 1;

inline bool IsOldTransitionParams(const void* block)
{
    return static_cast<const BYTE*>(block)[0] < TRANSITION_PARAMS_VERSION;
}

// Word `index` of an older block; the caller keeps the index inside the
// current block's size.
inline std::int32_t OldTransitionParamsWord(const void* block, int index)
{
    const BYTE* p = static_cast<const BYTE*>(block) + 4 * index;
    return static_cast<std::int32_t>(static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8)
                                     | (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24));
}

// Preview flags that an older block converts to.
inline BYTE OldTransitionPreviewFlags(const void* block)
{
    return OldTransitionParamsWord(block, OLD_PARAMS_VIDEO_FRAMES_WORD) != 0
               ? PREVIEW_VIDEO_FRAMES | PREVIEW_FLAGS_DEFAULT
               : PREVIEW_FLAGS_DEFAULT;
}
