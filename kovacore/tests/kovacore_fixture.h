// What the library's tests share: private folders for each test (runtime,
// configuration and temporary folders), a board service to start in them,
// the calling process detached from the shared section after each test, and
// small file helpers.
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
        service_.reset();
        KovaProcessDetach();
        folders_.reset();
    }

    // A private board service in the test's folders, stopped at the end.
    void StartService(kova::test::BoardServiceOptions options = {})
    {
        service_ = std::make_unique<kova::test::BoardService>(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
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

    std::unique_ptr<kova::test::BoardService> service_;

private:
    std::unique_ptr<kova::test::PrivateFolders> folders_;
};
