// The service's request reader over one input: the fuzzer runs it under
// libFuzzer, and the corpus test replays the kept inputs.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: byte 0 says how many descriptors ride on the first and the second
// part of the stream (bits 0-1 and 2-3), byte 1 where the stream is cut in
// two; the rest is the stream a process sends. Every request read is taken
// as the service takes it; no descriptor may be left open afterwards.
int FuzzRequestReader(const std::uint8_t* data, std::size_t size);
