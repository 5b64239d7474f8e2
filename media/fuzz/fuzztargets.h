// The engine's readers of outside data, each taking one input: the fuzzers
// run them under libFuzzer, and the corpus test replays the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

// A DV AVI file: parsed, its frames read and their audio taken out.
int FuzzAviReader(const std::uint8_t* data, std::size_t size);
// A WAVE file's header.
int FuzzWaveReader(const std::uint8_t* data, std::size_t size);
// A tape index entry in its archive form, alone and as an object of a list.
int FuzzIndexArchive(const std::uint8_t* data, std::size_t size);
