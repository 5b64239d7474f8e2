// The board-information library over its settings file.
#include "bixapi.h"

#include "kova/testsupport.h"
#include "platform/profile.h"

#include <string>

namespace {

class BixApiTest : public kova::test::KovaTest {
protected:
    // The library's open flag outlives a test, so it is closed here for the next one. The result
    // is ignored because a test may have closed it already.
    void TearDown() override
    {
        BIXClose(0);
        KovaTest::TearDown();
    }

    static std::vector<std::string> Enumerate()
    {
        std::vector<std::string> names;
        BixEnumRecord board{};
        board.size = sizeof board;
        EXPECT_EQ(BIXEnumBoard(kBixEnumBegin, &board), kBixSuccess);
        // Reads the name at byte 12, after three four-byte fields, so the record's binary layout
        // is checked and not just its member name.
        while (BIXEnumBoard(kBixEnumNext, &board) == kBixSuccess)
            names.emplace_back(reinterpret_cast<const char*>(&board) + 12);
        EXPECT_EQ(BIXEnumBoard(kBixEnumEnd, &board), kBixSuccess);
        return names;
    }
};

TEST_F(BixApiTest, OpensOnlyWithItsClientTag)
{
    const char* identity = nullptr;
    EXPECT_EQ(BIXOpen(0, "someone", &identity), kBixRefused);
    EXPECT_EQ(identity, nullptr);
    BixEnumRecord board{};
    board.size = sizeof board;
    // The refused open must not have opened the library, so enumeration is refused too.
    EXPECT_EQ(BIXEnumBoard(kBixEnumBegin, &board), kBixRefused);
    ASSERT_EQ(BIXOpen(0, kBixClientTag, &identity), kBixSuccess);
    EXPECT_STREQ(identity, kBixIdentity);
    DWORD version = 0;
    EXPECT_EQ(BIXGetVersion(&version, nullptr), kBixSuccess);
    EXPECT_EQ(version, 0x0001000Bu);
    EXPECT_EQ(BIXClose(0), kBixSuccess);
    // The second close finds the library already closed.
    EXPECT_EQ(BIXClose(0), kBixRefused);
}

TEST_F(BixApiTest, ReportsTheSimulatedBoardWithoutASettingsFile)
{
    const char* identity = nullptr;
    ASSERT_EQ(BIXOpen(0, kBixClientTag, &identity), kBixSuccess);
    EXPECT_EQ(Enumerate(), std::vector<std::string>{"KOVA"});
    EXPECT_EQ(BIXGetBoardInformation(0, 0, 0, 0), kBixSuccess);
    EXPECT_EQ(BIXGetBoardInformation(1, 0, 0, 0), kBixNoMoreBoards);
    // The install folder defaults to the library's own folder.
    DWORD size = 0;
    // The usual two calls: a null buffer asks for the size, then a buffer of that size is filled.
    ASSERT_EQ(BIXGetInformation(kBixItemInstallFolder, &size, nullptr), kBixSuccess);
    std::string folder(size, '\0');
    ASSERT_EQ(BIXGetInformation(kBixItemInstallFolder, &size, folder.data()), kBixSuccess);
    // The string's size counts the terminator, so c_str() is compared to leave that extra null
    // out.
    EXPECT_EQ(folder.c_str(), kova::test::LibDir());
    // Two bytes cannot hold the folder and its terminator.
    DWORD small = 2;
    char buffer[2];
    EXPECT_EQ(BIXGetInformation(kBixItemInstallFolder, &small, buffer), kBixRefused);
    EXPECT_EQ(BIXGetInformation(7, &size, nullptr), kBixRefused);
}

TEST_F(BixApiTest, ReportsTheBoardsAndFolderTheSettingsFileNames)
{
    ASSERT_TRUE(WritePrivateProfileString("Boards", "Count", "2", "bixapi.ini"));
    ASSERT_TRUE(WritePrivateProfileString("Boards", "Board1", "TVB", "bixapi.ini"));
    ASSERT_TRUE(WritePrivateProfileString("Boards", "Board2", "KOVA", "bixapi.ini"));
    ASSERT_TRUE(WritePrivateProfileString("Install", "Folder", "/opt/tirvane", "bixapi.ini"));
    const char* identity = nullptr;
    ASSERT_EQ(BIXOpen(0, kBixClientTag, &identity), kBixSuccess);
    EXPECT_EQ(Enumerate(), (std::vector<std::string>{"TVB", "KOVA"}));
    char folder[64] = {};
    // The buffer may be larger than needed: this text takes 13 of the 64 bytes.
    DWORD size = sizeof folder;
    ASSERT_EQ(BIXGetInformation(kBixItemInstallFolder, &size, folder), kBixSuccess);
    EXPECT_STREQ(folder, "/opt/tirvane");

    // A board list with no boards reports none.
    ASSERT_TRUE(WritePrivateProfileString("Boards", "Count", "0", "bixapi.ini"));
    // The library is still open, so this also shows that the list is read again. Count remains as
    // a key in [Boards], which keeps the simulated board from standing in.
    EXPECT_TRUE(Enumerate().empty());
}

} // namespace
