/*
 * Runs MakeTempFileName and the clean-up calls on real files in the test's own folders. The next
 * name is built from two counters in tirvane.ini, so a test sets counters and folders, asks for a
 * name, then checks the file, the stored counters and the reports.
 */
#include "media/tempfile.h"

#include "media/dvglobals.h"
#include "media/nobufferingfile.h"
#include "mediatest.h"
#include "platform/profile.h"

#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

class TempFileTest : public mediatest::MediaTest {
protected:
    void TearDown() override
    {
        // tempFolders points at a vector local to the test body, already destroyed when TearDown
        // runs, so it is cleared before the base class's part.
        ChangeEngineSettings([&](EngineSettings& s) { s.tempFolders = nullptr; });
        MediaTest::TearDown();
    }
    void SetCounters(const char* low, const char* high)
    {
        WritePrivateProfileString("KOVA", "TmpFileNumber1", low, "tirvane.ini");
        WritePrivateProfileString("KOVA", "TmpFileNumber2", high, "tirvane.ini");
    }
    std::string Counter(const char* key)
    {
        char buffer[32] = {};
        GetPrivateProfileString("KOVA", key, "", buffer, sizeof buffer, "tirvane.ini");
        return buffer;
    }
};

} // namespace

TEST_F(TempFileTest, NamesComeFromTheCountersAndSkipKeptClips)
{
    const std::vector<std::string> folders = {Folders().Path("tmp1/")};
    ChangeEngineSettings([&](EngineSettings& s) { s.tempFolders = &folders; });
    // The low counter steps from -1 to 0 and the high one with it from 5 to 6; the name joins high
    // and low, giving Kova60.
    SetCounters("-1", "5");
    std::string name;
    ASSERT_TRUE(MakeTempFileName(name, 1));
    EXPECT_EQ(name, Folders().Path("tmp1/Kova60.tmp")) << "the folder is made when missing";
    EXPECT_TRUE(FileExists(name)) << "the name is taken at once";
    EXPECT_EQ(Counter("TmpFileNumber1"), "0");
    EXPECT_EQ(Counter("TmpFileNumber2"), "6");

    // Counters are stored in decimal but names are hexadecimal: 9 steps to 10, so 3a is next, and
    // the kept .dvf of that stem moves it on to 3b.
    SetCounters("9", "3");
    std::ofstream(Folders().Path("tmp1/Kova3a.dvf")) << "kept";
    ASSERT_TRUE(MakeTempFileName(name, 1));
    EXPECT_EQ(name, Folders().Path("tmp1/Kova3b.tmp"));

    // A name another program took meanwhile is passed over.
    SetCounters("100", "0");
    std::ofstream(Folders().Path("tmp1/Kova065.tmp")) << "taken";
    ASSERT_TRUE(MakeTempFileName(name, 1));
    EXPECT_EQ(name, Folders().Path("tmp1/Kova066.tmp"));
    // 101 is hex 65, which is occupied, so 102 (hex 66) is used and stored.
    EXPECT_EQ(Counter("TmpFileNumber1"), "102");
}

TEST_F(TempFileTest, WithoutFoldersTheSystemTemporaryFolder)
{
    std::string name;
    ASSERT_TRUE(MakeTempFileName(name, 10));
    // With no counters set by the test, the first name has 0 and 1.
    EXPECT_EQ(name, Folders().TempDir() + "/kova-" + std::to_string(getuid()) + "/Kova01.tmp");
}

TEST_F(TempFileTest, NoRoomAfterACleanUpIsTold)
{
    const std::vector<std::string> folders = {Folders().Path("tmp1/")};
    ChangeEngineSettings([&](EngineSettings& s) { s.tempFolders = &folders; });
    std::string name;
    ASSERT_TRUE(MakeTempFileName(name, 1));
    // A request this large cannot be met even after old files are deleted; the first call's file
    // is not open, so it goes too.
    EXPECT_EQ(MakeTempFileName(name, 0x7FFFFFFF).code, ERROR_DISK_FULL);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("ディスクの空き容量が足りません。"), std::string::npos);
    EXPECT_FALSE(FileExists(Folders().Path("tmp1/Kova01.tmp"))) << "the clean-up ran";
}

TEST_F(TempFileTest, AFileThatCannotBeCreatedIsToldWithItsCause)
{
    // The folder lies inside a plain file: it can neither be made nor hold a file.
    std::ofstream(Folders().Path("plain")) << "not a folder";
    const std::vector<std::string> folders = {Folders().Path("plain/tmp/")};
    ChangeEngineSettings([&](EngineSettings& s) { s.tempFolders = &folders; });
    std::string name;
    const EngineResult made = MakeTempFileName(name, 1);
    EXPECT_EQ(made.code, ERROR_PATH_NOT_FOUND);
    // rfind from position 0 can match only at the start, making this a prefix check that leaves
    // the number open.
    EXPECT_EQ(made.path.rfind(folders[0] + "Kova", 0), 0u) << made.path;
    EXPECT_TRUE(name.empty());
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "The system cannot find the path specified.\n\n" + made.path);
}

TEST_F(TempFileTest, CleanUpLeavesFilesInUseAndOtherNames)
{
    const std::string folder = Folders().Path("clean");
    EnsureDirectory(folder + "/");
    for (const char* n : {"Kova1.tmp", "Kova2.tmp", "Kova3.dvf", "Other.tmp", "Kova4.TMP"})
        std::ofstream(folder + "/" + n) << "x";
    mkdir((folder + "/Kova5.tmp").c_str(), 0700);
    // Held open across the first clean-up, which is what keeps Kova2.tmp; Kova4.TMP goes because
    // the extension's case does not matter.
    CNoBufferingFile inUse;
    ASSERT_TRUE(inUse.Open(folder + "/Kova2.tmp", CNoBufferingFile::modeRead));
    DeleteTempFilesIn(folder, "tmp");
    EXPECT_FALSE(FileExists(folder + "/Kova1.tmp"));
    EXPECT_TRUE(FileExists(folder + "/Kova2.tmp")) << "a program reads it";
    EXPECT_TRUE(FileExists(folder + "/Kova3.dvf"));
    EXPECT_TRUE(FileExists(folder + "/Other.tmp"));
    EXPECT_FALSE(FileExists(folder + "/Kova4.TMP"));
    EXPECT_TRUE(FileExists(folder + "/Kova5.tmp")) << "folders are not files";
    EXPECT_TRUE(inUse.Close());
    // Kova2.tmp is closed by now and could be deleted; it stays because its folder is not among
    // those this call visits.
    DeleteStaleTempFiles("tmp");
    EXPECT_TRUE(FileExists(folder + "/Kova2.tmp")) << "not a temporary folder";
}
