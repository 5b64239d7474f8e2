// Gives the whole test process (and the programs it starts) a private,
// fresh runtime folder through KOVA_RUNTIME_DIR, removed at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateRuntimeDir : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kova-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        setenv("KOVA_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

inline PrivateRuntimeDir* const g_runtime_dir =
    static_cast<PrivateRuntimeDir*>(::testing::AddGlobalTestEnvironment(new PrivateRuntimeDir));
