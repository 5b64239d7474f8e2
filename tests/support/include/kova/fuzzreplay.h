// Replays the inputs a fuzz target keeps, so that every build runs them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kova {

// Every file of folder through target; the folder must hold at least one.
// The number of files.
inline std::size_t ReplayFuzzCorpus(const std::string& folder, int (*target)(const std::uint8_t*, std::size_t))
{
    std::size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GT(inputs, 0u) << folder;
    return inputs;
}

} // namespace kova
