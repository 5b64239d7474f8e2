// Replays the request reader's kept fuzz inputs, so that every build runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "kova/testsupport.h"
#include "requestfuzz.h"

TEST(RequestReaderCorpus, EveryKeptInputIsReadWithoutALeak)
{
    std::size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KOVA_SERVICE_CORPUS)) {
        const std::string bytes = kova::test::ReadFileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().string());
        FuzzRequestReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GE(inputs, 8u);
}
