// The AVI reader over one input file: the fuzzer runs it under libFuzzer,
// and the corpus test replays the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

// Opened with the default checks and with checks that accept every header,
// then every frame's chunk header and the first frames read.
int FuzzRtAviReader(const std::uint8_t* data, std::size_t size);
