// Replays the request reader's kept fuzz inputs, so that every build runs them.
#include <gtest/gtest.h>

#include "kova/fuzzreplay.h"
#include "requestfuzz.h"

TEST(RequestReaderCorpus, EveryKeptInputIsReadWithoutALeak)
{
    EXPECT_GE(kova::ReplayFuzzCorpus(KOVA_SERVICE_CORPUS, FuzzRequestReader), 8u);
}
