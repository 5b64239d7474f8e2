// Replays the inputs the fuzzers kept, so that every build runs them.
#include "fuzztargets.h"

#include "kova/fuzzreplay.h"
#include "kova/testsupport.h"

#include <filesystem>

namespace {

void Replay(const char* folder, int (*target)(const std::uint8_t*, std::size_t))
{
    kova::ReplayFuzzCorpus((std::filesystem::path(KOVA_MEDIA_CORPUS) / folder).string(), target);
}

class FuzzCorpusTest : public kova::test::KovaTest {};

} // namespace

TEST_F(FuzzCorpusTest, AviReader) { Replay("avi", FuzzAviReader); }
TEST_F(FuzzCorpusTest, WaveReader) { Replay("wave", FuzzWaveReader); }
TEST_F(FuzzCorpusTest, IndexArchive) { Replay("archive", FuzzIndexArchive); }
