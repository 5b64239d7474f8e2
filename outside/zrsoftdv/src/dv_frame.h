// The parts of a DV frame the codec layer reads and writes itself: the DIF
// structure check, the field flags and the consumer (IEC 61834) marking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zrsoftdv {

constexpr std::size_t kNtscFrameBytes = 120000;
constexpr std::size_t kPalFrameBytes = 144000;
constexpr std::size_t kSequenceBytes = 12000;

// The frame size its first header announces (DSF bit), after checking that
// every DIF sequence of it starts with its header block. size 0: trust the
// caller to hold a whole frame. Returns 0 with the reason in *why.
std::size_t checked_frame_size(const std::uint8_t* frame, std::size_t size, std::string* why);

// Which picture lines a decode should show.
enum class Fields { Both, First, Second };
Fields shown_fields(const std::uint8_t* frame, std::size_t frame_size);

// Rewrites an encoder's frame as consumer DV: track application 000 in the
// headers, subcode sync block IDs without a track number and empty packs,
// and the VAUX source and source control packs at their main-area places
// only.
void mark_consumer(std::uint8_t* frame, std::size_t frame_size);

} // namespace zrsoftdv
