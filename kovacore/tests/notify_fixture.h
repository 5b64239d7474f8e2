// What the tests of the timer notification share: a window of the test's
// thread that notes each notification and the driver state it sees.
#pragma once

#include "api_fixture.h"

#include "platform/window.h"

#include <cstdlib>

inline constexpr WPARAM kTimerNotify = 0x7FFF;

class KovaNotifyTest : public KovaApiTest {
protected:
    void SetUp() override
    {
        KovaApiTest::SetUp();
        window_ = RegisterWindow("KovaNotifyTest", "", [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == WM_COMMAND && wParam == kTimerNotify) {
                ticks_.push_back(std::chrono::steady_clock::now());
                states_.push_back(KdvGetDriverState());
            }
            return 0;
        });
        ASSERT_NE(window_, 0u);
    }
    void TearDown() override
    {
        DestroyWindow(window_);
        KovaApiTest::TearDown();
    }

    static void Pump()
    {
        MSG msg{};
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    // Dispatches until `more` further notifications came; the driver state
    // the window saw at the last one.
    DWORD NextTicks(std::size_t more = 1)
    {
        const std::size_t want = ticks_.size() + more;
        EXPECT_TRUE(kova::test::WaitUntil(
            [&] {
                Pump();
                return ticks_.size() >= want;
            },
            30s));
        return states_.empty() ? 0xFFFFFFFFu : states_.back();
    }
    // The probe's count of notifications so far.
    int ProbeCount(const std::string& name) { return std::atoi(ReadText(Folders().Path(name + ".count")).c_str()); }

    HWND window_ = 0;
    std::vector<std::chrono::steady_clock::time_point> ticks_;
    std::vector<DWORD> states_;
};
