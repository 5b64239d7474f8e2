// Replays the AVI reader's kept fuzz inputs, so that every build runs them:
// malformed files are refused or read within their bounds, never a crash.
#include "fuzztargets.h"

#include "kova/fuzzreplay.h"
#include "kova/testsupport.h"

namespace {

class RtAviCorpusTest : public kova::test::KovaTest {};

TEST_F(RtAviCorpusTest, EveryKeptInputIsReadWithinItsBounds)
{
    EXPECT_GE(kova::ReplayFuzzCorpus(KOVA_RTAVI_CORPUS, FuzzRtAviReader), 10u);
}

} // namespace
