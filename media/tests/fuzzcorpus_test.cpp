// Replays the inputs the fuzzers kept, so that every build runs them.
#include "fuzztargets.h"

#include "kova/fuzzreplay.h"
#include "kova/testsupport.h"

#include <string>

namespace {

void Replay(const char* folder, int (*target)(const std::uint8_t*, std::size_t))
{
    kova::ReplayFuzzCorpus(std::string(KOVA_MEDIA_CORPUS) + "/" + folder, target);
}

class FuzzCorpusTest : public kova::test::KovaTest {};

} // namespace

TEST_F(FuzzCorpusTest, AviReader) { Replay("avi", FuzzAviReader); }
TEST_F(FuzzCorpusTest, WaveReader) { Replay("wave", FuzzWaveReader); }
TEST_F(FuzzCorpusTest, IndexArchive) { Replay("archive", FuzzIndexArchive); }
