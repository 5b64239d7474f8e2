/*
 * Checks how the runtime and Windows folders are chosen from environment variables and prepared on
 * disk. Each test points a variable into the fixture's own base folder, calls the function, and
 * then reads modes and file types back with stat or lstat. TearDown clears both variables and
 * deletes the base, so no setting reaches a later test in the same process.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        base_ = fs::temp_directory_path() / ("kova-paths-" + std::to_string(getpid()));
        fs::create_directories(base_);
    }
    void TearDown() override
    {
        unsetenv("KOVA_RUNTIME_DIR");
        unsetenv("KOVA_WINDIR");
        fs::remove_all(base_);
    }
    fs::path base_;
};

TEST_F(PathsTest, RuntimeDirIsCreatedPrivate)
{
    fs::path dir = base_ / "run" / "kova";
    setenv("KOVA_RUNTIME_DIR", dir.c_str(), 1);
    EXPECT_EQ(KovaRuntimeDir(), dir.string());
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PathsTest, ASharedRuntimeDirIsLeftAsItIsAndAPrivateFolderInsideIsUsed)
{
    const std::string own = "kova-" + std::to_string(getuid());
    for (mode_t mode : {01777, 0777, 0755}) {
        // to_string writes the mode in decimal, so 0755 gives "shared-493"; each mode gets a fresh
        // folder.
        fs::path dir = base_ / ("shared-" + std::to_string(mode));
        fs::create_directories(dir);
        // Set by chmod because the mode given at creation is cut down by the umask.
        chmod(dir.c_str(), mode);
        setenv("KOVA_RUNTIME_DIR", dir.c_str(), 1);
        EXPECT_EQ(KovaRuntimeDir(), (dir / own).string()) << std::oct << mode;
        struct stat st {};
        ASSERT_EQ(stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << "the shared folder keeps its mode";
        ASSERT_EQ(stat((dir / own).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(KovaRuntimeDir(), (dir / own).string()) << "found again by the next caller";
    }
}

TEST_F(PathsTest, APrivateFolderInsideThatIsNotPrivateIsRefusedWithAReason)
{
    fs::path dir = base_ / "shared";
    fs::create_directories(dir);
    chmod(dir.c_str(), 01777);
    const fs::path own = dir / ("kova-" + std::to_string(getuid()));
    // The order matters: the link case comes last, and the check after the loop expects to find
    // that link still in place.
    for (bool as_link : {false, true}) {
        fs::remove_all(own);
        if (as_link) {
            fs::create_directories(base_ / "elsewhere");
            fs::create_directory_symlink(base_ / "elsewhere", own);
        } else {
            fs::create_directories(own);
            // Owned by this user, but others may read and enter it, which is enough to be refused.
            chmod(own.c_str(), 0755);
        }
        setenv("KOVA_RUNTIME_DIR", dir.c_str(), 1);
        std::string error;
        EXPECT_EQ(KovaRuntimeDir(&error), "");
        EXPECT_NE(error.find("not a folder of this user's alone"), std::string::npos) << error;
    }
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report the folder behind it.
    ASSERT_EQ(lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "nothing was changed";
}

TEST_F(PathsTest, WinDirFollowsEnvironment)
{
    fs::path dir = base_ / "win";
    setenv("KOVA_WINDIR", dir.c_str(), 1);
    EXPECT_EQ(KovaWinDir(), dir.string());
    EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(PathsTest, UnusablePathGivesEmpty)
{
    fs::path file = base_ / "plainfile";
    { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
    // A folder cannot be made below a plain file, so creation has to fail.
    setenv("KOVA_RUNTIME_DIR", (file / "sub").c_str(), 1);
    EXPECT_EQ(KovaRuntimeDir(), "");
}
