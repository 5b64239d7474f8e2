// Replays the AVI reader's kept fuzz inputs, so that every build runs them:
// malformed files are refused or read within their bounds, never a crash.
#include "fuzztargets.h"

#include "kova/testsupport.h"

#include <filesystem>

namespace {

class RtAviCorpusTest : public kova::test::KovaTest {};

TEST_F(RtAviCorpusTest, EveryKeptInputIsReadWithinItsBounds)
{
    std::size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KOVA_RTAVI_CORPUS)) {
        const std::string bytes = kova::test::ReadFileBytes(entry.path().string());
        SCOPED_TRACE(entry.path().string());
        FuzzRtAviReader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++inputs;
    }
    EXPECT_GE(inputs, 10u);
}

} // namespace
