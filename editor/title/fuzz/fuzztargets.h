// The title clip file's reader as a fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

// A title clip file (.tdf): read, its title drawn, and written again.
int FuzzTitleClip(const std::uint8_t* data, std::size_t size);
