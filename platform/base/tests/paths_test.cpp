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

TEST_F(PathsTest, RuntimeDirOpenToOthersIsMadePrivate)
{
    fs::path dir = base_ / "open";
    fs::create_directories(dir);
    chmod(dir.c_str(), 0777);
    setenv("KOVA_RUNTIME_DIR", dir.c_str(), 1);
    EXPECT_EQ(KovaRuntimeDir(), dir.string());
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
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
    setenv("KOVA_RUNTIME_DIR", (file / "sub").c_str(), 1);
    EXPECT_EQ(KovaRuntimeDir(), "");
}
