// The play list as KovaSP writes it, read back by the editor's import.
#include "kovasp/playlist.h"
#include "suite/listimport.h"

#include <gtest/gtest.h>

namespace {

using namespace koedit;

TEST(EditorImportTest, AListAsKovaSpWritesItReadsInItsOrder)
{
    const std::string bytes =
        kovasp::EncodePlayList({{"/v/1.avi", 0, 9, 100, 80}, {"/v/2.avi", 3, 4, 100, 100}}, {{"/a/x.wav", 0, 47, 12}});
    const auto clips = ParseSmartPlayList(std::vector<BYTE>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(clips);
    EXPECT_EQ(*clips, (std::vector<ListClip>{{"/v/1.avi", 0, 9}, {"/v/2.avi", 3, 4}, {"/a/x.wav", 0, 47}}));
}

} // namespace
