// The board tests' fixture: a private board service, the board opened
// through the device library and the engine bound to it. Tests that use it
// link kovamedia_corelink.
#pragma once

#include "mediatest.h"

#include "kovacore/kovaapi.h"
#include "media/corelink.h"
#include "platform/lasterror.h"

#include <chrono>
#include <memory>

namespace mediatest {

class BoardTest : public MediaTest {
protected:
    void TearDown() override
    {
        if (opened)
            VPClose();
        service.reset();
        MediaTest::TearDown();
    }

    // Starts the service, opens the board, binds the engine to the device
    // library and waits for the deck to connect.
    void OpenBoard(const kova::test::BoardServiceOptions& options)
    {
        service = std::make_unique<kova::test::BoardService>(Folders(), options);
        ASSERT_TRUE(service->Ready()) << service->ReadLog();
        ASSERT_TRUE(VPOpen(0)) << std::hex << GetLastError();
        opened = true;
        BindEngineToDeviceLibrary();
        ASSERT_TRUE(kova::test::WaitUntil([] { return KdvIsConnectedDV2() != 0; }, std::chrono::seconds(60)));
    }

    // Sends a deck command, retrying while it fails without an error.
    static void SendDeckCommand(DWORD code)
    {
        bool sent = false;
        ASSERT_TRUE(kova::test::WaitUntil([&] { return (sent = KdvDeckControl(code)) || GetLastError() != 0; },
                                          std::chrono::seconds(30)));
        ASSERT_TRUE(sent) << std::hex << GetLastError();
    }

    std::unique_ptr<kova::test::BoardService> service;
    bool opened = false;
};

} // namespace mediatest
