// The configuration's tests run against a private board service: the test
// process opens the board as an application does, and is detached from the
// device library's shared section after each test, as at its end.
#pragma once

#include "shared_state.h"

#include "kovacore/kovaapi.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class BoardTest : public kova::test::KovaTest {
protected:
    // kovakrnl's options beyond the fixture's: the board type, the serial's
    // variant code B.
    void StartBoard(const std::string& standard, std::vector<std::string> arguments = {})
    {
        kova::test::BoardServiceOptions options;
        options.standard = standard;
        options.arguments = std::move(arguments);
        service_ = std::make_unique<kova::test::BoardService>(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        ASSERT_TRUE(VPOpen(1));
        opened_ = true;
    }
    // As the process's end would: the board closed and the section left.
    void EndBoardUse()
    {
        if (opened_)
            VPClose();
        opened_ = false;
        KovaProcessDetach();
    }
    void TearDown() override
    {
        EndBoardUse();
        service_.reset();
        kova::test::KovaTest::TearDown();
    }

    std::unique_ptr<kova::test::BoardService> service_;
    bool opened_ = false;
};
