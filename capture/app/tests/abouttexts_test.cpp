// The About box's values: memory and free space in KB, the free space that
// cannot be read, and the capture time of the frames that fit, PAL and NTSC
// drop-frame, with less than 64 KB free giving none.
#include "kovideo/abouttexts.h"

#include <gtest/gtest.h>

using namespace kovideo;

namespace {

TEST(AboutTexts, ValuesByStandardAndFreeSpace)
{
    struct Case {
        std::optional<unsigned long long> free;
        koedit::VideoFlags flags;
        const char* disk;
        const char* captureTime;
    };
    const unsigned long long gigabyte = 1ull << 30;
    const Case cases[] = {
        // (1 GB - 2056) / 126448 = 8491 frames; 00:04:43;09 in drop-frame.
        {gigabyte, {false, true}, "1048576 KB (/clips)", "00:04:43;09   [ 00008491 frame ]"},
        // (1 GB - 2056) / 150448 = 7136 frames at 25 a second.
        {gigabyte, {true, false}, "1048576 KB (/clips)", "00:04:45:11   [ 00007136 frame ]"},
        // Rounded down to 64 KB first: 65535 bytes hold nothing.
        {65535, {false, false}, "63 KB (/clips)", "00:00:00:00   [ 00000000 frame ]"},
        {std::nullopt, {false, false}, "Unknown", "00:00:00:00   [ 00000000 frame ]"},
    };
    for (const Case& c : cases) {
        const AboutTexts texts = MakeAboutTexts(512ull << 20, c.free, "/clips", c.flags);
        EXPECT_EQ(texts.memory, "524288 KB");
        EXPECT_EQ(texts.disk, c.disk);
        EXPECT_EQ(texts.captureTime, c.captureTime);
    }
}

} // namespace
