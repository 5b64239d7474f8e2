// The editor's still picture reader as a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

// A picture file named as a bitmap (read as one) and as a PNG (read through
// the image library): loaded and drawn as the clip bin's thumbnail draws it,
// then made into the DV frame of a still, NTSC 4:3 and PAL 16:9.
int FuzzStillPicture(const std::uint8_t* data, std::size_t size);
