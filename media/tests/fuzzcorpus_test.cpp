// Replays the inputs the fuzzers kept, so that every build runs them.
#include "fuzztargets.h"

#include "kova/testsupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The target's result is ignored: an input passes when the target returns without a crash or a
// failed expectation. The trace names the input file in a failure's message.
void Replay(const char* folder, int (*target)(const std::uint8_t*, std::size_t))
{
    std::size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KOVA_MEDIA_CORPUS) / folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    // An empty folder would otherwise pass without having tested anything; a folder that does not
    // exist makes the iterator throw.
    EXPECT_GT(inputs, 0u) << folder;
}

class FuzzCorpusTest : public kova::test::KovaTest {};

} // namespace

TEST_F(FuzzCorpusTest, AviReader) { Replay("avi", FuzzAviReader); }
TEST_F(FuzzCorpusTest, WaveReader) { Replay("wave", FuzzWaveReader); }
TEST_F(FuzzCorpusTest, IndexArchive) { Replay("archive", FuzzIndexArchive); }
