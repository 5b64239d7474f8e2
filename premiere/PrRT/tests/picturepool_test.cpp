// The work picture pool on its own, over a host memory table that counts
// its live blocks.
#include "picturepool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

int g_live = 0;

HostMemoryFuncs g_memory{[](std::size_t size) {
                             ++g_live;
                             return std::malloc(size);
                         },
                         nullptr, nullptr,
                         [](void* block) {
                             --g_live;
                             std::free(block);
                         }};

class PicturePoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_live = 0;
        services.memory = &g_memory;
    }
    HostServices services{};
    RtPicturePool pool;
};

TEST_F(PicturePoolTest, DrainGivesTheSparesBackAndKeepsThePicturesInUse)
{
    std::vector<BYTE*> pictures;
    for (int i = 0; i < 3; ++i)
        pictures.push_back(pool.Take(&services, 64));
    pool.Give(pictures[0]);
    pool.Give(pictures[1]);
    ASSERT_EQ(g_live, 3);
    pool.Drain();
    EXPECT_EQ(g_live, 1) << "the picture in use stays";
    // The next taker gets a new block, not a drained one.
    BYTE* fresh = pool.Take(&services, 64);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(g_live, 2);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fresh) % 16, 0u);
    // The one in use still comes back as a spare.
    pool.Give(pictures[2]);
    pool.Give(fresh);
    EXPECT_EQ(pool.Take(&services, 64), fresh);
    EXPECT_EQ(g_live, 2);
    pool.Give(fresh);
    pool.Drain();
    EXPECT_EQ(g_live, 0);
}

TEST_F(PicturePoolTest, WithoutTheHostsMemoryThereIsNoPicture)
{
    HostServices none{};
    EXPECT_EQ(pool.Take(nullptr, 64), nullptr);
    EXPECT_EQ(pool.Take(&none, 64), nullptr);
    EXPECT_EQ(g_live, 0);
}

} // namespace
