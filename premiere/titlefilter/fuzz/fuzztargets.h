// The title filter's stored settings as fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>

// The 1520-byte parameter block as the editor stores it, then one byte for
// the frame: taken up as a render takes it and drawn by its effects.
int FuzzTitleParams(const std::uint8_t* data, std::size_t size);
// A ".ptl" title file's background colour.
int FuzzPtlFile(const std::uint8_t* data, std::size_t size);
