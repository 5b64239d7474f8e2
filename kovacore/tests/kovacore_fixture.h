// What the library's tests share: private folders for each test (runtime,
// configuration and temporary folders), the calling process detached from
// the shared section after each test, and small file helpers.
#pragma once

#include "shared_state.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class KovaCoreTest : public ::testing::Test {
protected:
    void SetUp() override { folders_ = std::make_unique<kova::test::PrivateFolders>(); }
    void TearDown() override
    {
        KovaProcessDetach();
        folders_.reset();
    }

    kova::test::PrivateFolders& Folders() { return *folders_; }
    std::string IniPath() const { return folders_->WinDir() + "/tirvane.ini"; }

    KovaProcess& Attach()
    {
        KovaProcess* process = KovaAttachedProcess();
        if (!process)
            throw std::runtime_error("the shared section cannot be had");
        return *process;
    }

    static std::string ReadText(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

private:
    std::unique_ptr<kova::test::PrivateFolders> folders_;
};
