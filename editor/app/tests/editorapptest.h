// The editor's windows on a private board service, as its start makes them:
// the service on the simulated board, the device library open, the engine
// bound to it, the start lock taken and the main frame painted once.
#pragma once

#include "suite/commonmem.h"
#include "koedit/editorport.h"
#include "kovacore/kovaapi.h"
#include "mainframe.h"
#include "media/corelink.h"
#include "media/dvglobals.h"
#include "media/enginemessages.h"
#include "platform/lasterror.h"
#include "platform/ownerword.h"
#include "trelmview.h"

#include "kova/qttestsupport.h"
#include "kova/testsupport.h"

#include <QTest>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace koedit {

class EditorAppTest : public kova::test::KovaTest {
protected:
    // The service and the device library; with a stopped deck also waits
    // until the deck reports it (status 2).
    void StartBoard(const kova::test::BoardServiceOptions& options, bool stoppedDeck = false)
    {
        service_.emplace(Folders(), options);
        ASSERT_TRUE(service_->Ready()) << service_->ReadLog();
        ASSERT_TRUE(VPOpen(1)) << std::hex << GetLastError();
        opened_ = true;
        memory_ = CommonMem(KdvGetCommonMem());
        ASSERT_TRUE(memory_.Valid());
        ASSERT_TRUE(kova::test::WaitUntil(
            [stoppedDeck] { return KdvIsConnectedDV2() != 0 && (!stoppedDeck || KdvDeckStatus() == 2); },
            std::chrono::seconds(60)));
    }

    // The main frame after the lock; port in place of the view's own
    // unless null.
    void OpenEditor(EditorPort* port, const std::string& pendingPath = "")
    {
        BindEngineToDeviceLibrary();
        SelectDvStandard();
        InstallEngineReporter(&engineMessages_);
        ASSERT_TRUE(OwnerWordClaim(memory_.Word(KOVA_START_LOCK_FLAG)));
        frame_ = CreateMainWindow(memory_, pendingPath);
        view_ = frame_->View();
        if (port)
            view_->SetPort(port);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
        ASSERT_TRUE(kova::test::PumpUntil([&] { return view_->FirstPaintDone(); }));
    }

    void TearDown() override
    {
        frame_.reset();
        InstallEngineReporter(nullptr);
        if (opened_)
            VPClose();
        service_.reset();
        KovaTest::TearDown();
    }

    MessageBoxReporter engineMessages_;
    std::optional<kova::test::BoardService> service_;
    bool opened_ = false;
    CommonMem memory_{nullptr};
    std::unique_ptr<CMainFrame> frame_;
    CTrelmView* view_ = nullptr;
};

} // namespace koedit
