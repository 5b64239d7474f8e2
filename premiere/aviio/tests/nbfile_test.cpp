// The unbuffered file: whole 64 KB blocks at 64 KB boundaries, seeks inside
// the block in hand read nothing, only regular files open.
#include "aviio/nbfile.h"

#include "kova/testsupport.h"

#include <sys/stat.h>

namespace {

class NbFileTest : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        path = Folders().Path("data.bin");
        for (int i = 0; i < 200000; ++i)
            bytes.push_back(static_cast<char>(i * 7 + i / 256));
        kova::test::WriteFileBytes(path, bytes);
    }
    std::string path;
    std::string bytes;
};

TEST_F(NbFileTest, ReadsAcrossBlocksAndSeeksWithinTheBlockWithoutADiskRead)
{
    NbFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.Size(), 200000);
    std::string got(70000, '\0');
    ASSERT_EQ(file.Read(got.data(), 70000), 70000u);
    EXPECT_EQ(got, bytes.substr(0, 70000));
    EXPECT_EQ(file.BlockReads(), 2u);

    // Inside the block in hand: nothing read.
    ASSERT_EQ(file.Seek(65536 + 10, 0), 65546);
    EXPECT_EQ(file.BlockReads(), 2u);
    ASSERT_EQ(file.Seek(-6, 1), 65540);
    char four[4];
    ASSERT_EQ(file.Read(four, 4), 4u);
    EXPECT_EQ(std::string(four, 4), bytes.substr(65540, 4));
    EXPECT_EQ(file.BlockReads(), 2u);
    // One byte past it: a new block.
    ASSERT_EQ(file.Seek(131072, 0), 131072);
    EXPECT_EQ(file.BlockReads(), 3u);

    // The end: a short read; past it and from the end: refused, position kept.
    ASSERT_EQ(file.Seek(199990, 0), 199990);
    std::string tail(100, '\0');
    EXPECT_EQ(file.Read(tail.data(), 100), 10u);
    EXPECT_EQ(file.Seek(200001, 0), -1);
    EXPECT_EQ(file.Seek(0, 2), -1);
    EXPECT_EQ(file.Tell(), 200000);
}

TEST_F(NbFileTest, OpensOnlyRegularFiles)
{
    NbFile file;
    EXPECT_FALSE(file.Open(Folders().Path("missing")));
    EXPECT_FALSE(file.Open(Folders().Base()));
    EXPECT_FALSE(file.Open("/dev/zero"));
    const std::string fifo = Folders().Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(file.Open(fifo)); // refused at once, not waited on
    EXPECT_FALSE(file.IsOpen());
}

} // namespace
