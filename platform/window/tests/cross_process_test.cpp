/*
 * Starts real peer processes and checks that window lookup, handles, posted and sent messages work
 * between them and the test, also when a peer hangs or dies. A peer gets the handle of the
 * fixture's report window on its command line and announces its own window with kReady. Its later
 * reports are collected in received_ while the test pumps messages, so a test has to pump before
 * it reads them. TearDown kills the peers still listed in peers_, whatever state they are in.
 */
#include "peer_protocol.h"
#include "platform/lasterror.h"
#include "platform/window.h"
#include "private_runtime_dir.h"
#include "pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The test's own window collects what peers report; peers are started with
// posix_spawn and inherit the private runtime folder.
class CrossProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        // kQuestion has to be tested first: at WM_USER + 106 it also lies above kReady, and would
        // be recorded and answered with 0. For the same reason questions do not show up in
        // received_.
        report_ = RegisterWindow("KovaTestReport", "report", [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
            if (message == kQuestion)
                return static_cast<LRESULT>(wParam * 2);
            if (message >= kReady)
                received_.push_back(MSG{0, message, wParam, lParam});
            return LRESULT{0};
        });
        ASSERT_NE(report_, 0u);
    }
    void TearDown() override
    {
        // SIGKILL also ends a peer stuck in kHang, and waitpid then reaps it so that no zombie is
        // left for the next test.
        for (pid_t pid : peers_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        DestroyWindow(report_);
    }

    // Starts a peer and waits for its window.
    HWND StartPeer(pid_t* pid_out = nullptr)
    {
        std::string report = std::to_string(report_);
        char* argv[] = {const_cast<char*>("window_peer"), report.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, WINDOW_PEER_PATH, nullptr, nullptr, argv, environ) != 0)
            return 0;
        peers_.push_back(pid);
        if (pid_out)
            *pid_out = pid;
        const MSG* ready = nullptr;
        // Matching on the process id keeps the kReady of an earlier peer from being taken for this
        // one. If none comes before PumpUntil gives up, ready stays null and the caller gets 0.
        PumpUntil(report_, [&] { return (ready = Find(kReady, static_cast<LPARAM>(pid))) != nullptr; });
        return ready ? static_cast<HWND>(ready->wParam) : 0;
    }

    // Returns once the process is reaped. Its id leaves peers_ because the system may give it to
    // another process, which TearDown would then kill.
    void Kill(pid_t pid)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::erase(peers_, pid);
    }

    // The pointer leads into received_ and is good only until the next message is recorded there.
    const MSG* Find(UINT message, LPARAM lParam) const
    {
        auto it = std::find_if(received_.begin(), received_.end(),
                               [&](const MSG& m) { return m.message == message && m.lParam == lParam; });
        return it == received_.end() ? nullptr : &*it;
    }
    std::size_t Count(UINT message) const
    {
        return std::count_if(received_.begin(), received_.end(), [&](const MSG& m) { return m.message == message; });
    }
    std::vector<HWND> ReportedHandles() const
    {
        std::vector<HWND> handles;
        for (const MSG& m : received_)
            if (m.message == kHandle)
                handles.push_back(static_cast<HWND>(m.wParam));
        return handles;
    }

    HWND report_ = 0;
    std::vector<MSG> received_;
    std::vector<pid_t> peers_;
};

} // namespace

// Class and title compare without regard to case, but as a whole: "KovaPee" does not match
// KovaPeer. A null argument leaves that part out of the comparison.
TEST_F(CrossProcess, FindWindowFindsTheWindowOfAnotherProcessByClass)
{
    HWND peer = StartPeer();
    ASSERT_NE(peer, 0u);
    EXPECT_TRUE(IsWindow(peer));
    EXPECT_EQ(FindWindow(kPeerClass, nullptr), peer);
    EXPECT_EQ(FindWindow("kovapeer", nullptr), peer);
    EXPECT_EQ(FindWindow(kPeerClass, "PEER"), peer);
    EXPECT_EQ(FindWindow(kPeerClass, "other title"), 0u);
    EXPECT_EQ(FindWindow("KovaPee", nullptr), 0u);
    EXPECT_EQ(FindWindow(nullptr, kPeerTitle), peer);
}

TEST_F(CrossProcess, HandlesAreUniqueAcrossProcesses)
{
    // kMakeWindows is posted, not sent, so the peer can register its 300 windows while this
    // process registers its own.
    HWND peer = StartPeer();
    ASSERT_NE(peer, 0u);
    ASSERT_TRUE(PostMessage(peer, kMakeWindows, 300, 0));
    std::vector<HWND> ours;
    for (int i = 0; i < 300; ++i)
        ours.push_back(RegisterWindow("KovaTestExtra", "", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; }));
    // The peer posts kHandlesDone after its last kHandle, so once it is here all the handles
    // should be too.
    ASSERT_TRUE(PumpUntil(report_, [&] { return Count(kHandlesDone) == 1; }));

    std::vector<HWND> theirs = ReportedHandles();
    ASSERT_EQ(theirs.size(), 300u);
    std::set<HWND> all(ours.begin(), ours.end());
    all.insert(theirs.begin(), theirs.end());
    all.insert({report_, peer});
    // 300 of ours, 300 of the peer's, the report window and the peer's first window make 602; one
    // shared handle would make the set smaller.
    EXPECT_EQ(all.size(), 602u);
    EXPECT_FALSE(all.count(0));
    EXPECT_FALSE(all.count(0xFFFFFFFFu));
    for (HWND h : ours)
        DestroyWindow(h);
}

TEST_F(CrossProcess, PostedMessagesArriveAllAndInOrderBothWays)
{
    HWND peer = StartPeer();
    ASSERT_NE(peer, 0u);
    constexpr WPARAM kCount = 3000;
    // Nothing is pumped while the 3000 messages go out, so the replies have to wait for the loop
    // below. The negative lParam, -21 for i = 3, shows that the sign survives both crossings.
    for (WPARAM i = 0; i < kCount; ++i)
        ASSERT_TRUE(PostMessage(peer, kPing, i, static_cast<LPARAM>(i) * -7)) << i;
    ASSERT_TRUE(PumpUntil(report_, [&] { return Count(kPong) == kCount; }));
    WPARAM expected = 0;
    for (const MSG& m : received_) {
        if (m.message != kPong)
            continue;
        EXPECT_EQ(m.wParam, expected);
        EXPECT_EQ(m.lParam, static_cast<LPARAM>(expected) * -7);
        ++expected;
    }
}

// For kAskBack the peer sends 21 back as kQuestion, gets 42 and returns 43. That works only if
// this thread answers incoming sends while it is blocked in its own SendMessage.
TEST_F(CrossProcess, SendMessageReturnsTheAnswerBothWays)
{
    HWND peer = StartPeer();
    ASSERT_NE(peer, 0u);
    EXPECT_EQ(SendMessage(peer, kEcho, 40, 2), 42);
    EXPECT_EQ(SendMessage(peer, kEcho, 1, -1000), -999);

    // The peer sends to us while we wait for its answer.
    EXPECT_EQ(SendMessage(peer, kAskBack, 21, 0), 43);

    // The peer sends to us while we are in our message loop.
    ASSERT_TRUE(PostMessage(peer, kPostedAsk, 5, 0));
    ASSERT_TRUE(PumpUntil(report_, [&] { return Count(kAnswer) == 1; }));
    EXPECT_EQ(received_.back().wParam, 10u);

    LRESULT result = 0;
    EXPECT_NE(SendMessageTimeout(peer, kEcho, 2, 3, 10000, &result), 0);
    EXPECT_EQ(result, 5);
}

TEST_F(CrossProcess, SendMessageTimeoutGivesUpOnAHungPeer)
{
    HWND peer = StartPeer();
    ASSERT_NE(peer, 0u);
    ASSERT_EQ(SendMessage(peer, kEcho, 1, 1), 2);

    // The peer's window thread hangs in the handler of this very message,
    // then leaves the next one waiting.
    for (UINT message : {kHang, kEcho}) {
        auto start = Clock::now();
        // The 77 shows that a send that times out leaves the caller's result untouched.
        LRESULT result = 77;
        SetLastError(0);
        EXPECT_EQ(SendMessageTimeout(peer, message, 1, 1, 300, &result), 0) << message;
        EXPECT_EQ(GetLastError(), ERROR_TIMEOUT) << message;
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300)) << message;
        EXPECT_EQ(result, 77) << message;
    }
    // The process lives and still takes posted messages; only its window's
    // thread is stuck.
    EXPECT_TRUE(IsWindow(peer));
    EXPECT_TRUE(PostMessage(peer, kPing, 0, 0));
}

TEST_F(CrossProcess, MessagesToADeadPeerFailWithoutWaiting)
{
    pid_t pid = 0;
    HWND peer = StartPeer(&pid);
    ASSERT_NE(peer, 0u);
    // The answer proves that the peer was working, so the failures below come from its death.
    ASSERT_EQ(SendMessage(peer, kEcho, 1, 1), 2);
    Kill(pid);

    auto start = Clock::now();
    SetLastError(0);
    EXPECT_FALSE(PostMessage(peer, kPing, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessage(peer, kEcho, 1, 1), 0);
    LRESULT result = 0;
    EXPECT_EQ(SendMessageTimeout(peer, kEcho, 1, 1, 60000, &result), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(SetForegroundWindow(peer));
    EXPECT_FALSE(IsWindow(peer));
    EXPECT_EQ(FindWindow(kPeerClass, nullptr), 0u);
    // Far less than the 60 seconds allowed to SendMessageTimeout above, so the failure must come
    // from noticing the dead owner, not from the timeout running out.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
}

// The peer exits inside its handler, so no answer is ever sent. It is not reaped before TearDown,
// so IsWindow has to report the window gone while the process id still exists as a zombie.
TEST_F(CrossProcess, PeerThatDiesWhileAnsweringFailsTheSend)
{
    HWND peer = StartPeer();
    ASSERT_NE(peer, 0u);
    SetLastError(0);
    EXPECT_EQ(SendMessage(peer, kDie, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(IsWindow(peer));
}

TEST_F(CrossProcess, HandlesOfEndedProcessesAreReclaimed)
{
    pid_t pid = 0;
    HWND peer = StartPeer(&pid);
    ASSERT_NE(peer, 0u);
    // Nearly the whole table, left behind by a process that is killed.
    ASSERT_TRUE(PostMessage(peer, kMakeWindows, 1000, 0));
    ASSERT_TRUE(PumpUntil(report_, [&] { return Count(kHandlesDone) == 1; }));
    std::vector<HWND> theirs = ReportedHandles();
    ASSERT_EQ(theirs.size(), 1000u);
    // A handle of 0 would mean that the peer failed to register a window, and the table would be
    // less full than this test needs.
    ASSERT_EQ(std::count(theirs.begin(), theirs.end(), 0u), 0);
    Kill(pid);

    std::vector<HWND> ours;
    for (int i = 0; i < 1000; ++i) {
        HWND h = RegisterWindow("KovaTestExtra", "", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
        // Slots left by the dead peer have to be reused here, as the table has no room for another
        // 1000 windows beside them.
        ASSERT_NE(h, 0u) << i;
        ours.push_back(h);
    }
    for (HWND h : ours)
        DestroyWindow(h);
}

TEST_F(CrossProcess, SetForegroundWindowReachesTheOwningProcess)
{
    HWND peer = StartPeer();
    ASSERT_NE(peer, 0u);
    ASSERT_TRUE(SetForegroundWindow(peer));
    ASSERT_TRUE(PumpUntil(report_, [&] { return Count(kFronted) == 1; }));
    EXPECT_EQ(received_.back().wParam, peer);
}

// The peer answers WM_CLOSE with PostQuitMessage(0), and its main returns that code from
// RunMessageLoop.
TEST_F(CrossProcess, ClosedPeerEndsItsLoop)
{
    pid_t pid = 0;
    HWND peer = StartPeer(&pid);
    ASSERT_NE(peer, 0u);
    ASSERT_TRUE(PostMessage(peer, WM_CLOSE, 0, 0));
    int status = -1;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    // waitpid gives 0 while the peer still runs. If the deadline passes, status keeps its -1,
    // which WIFEXITED does not take for a normal exit, so the test fails instead of hanging.
    while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(WIFEXITED(status));
    // Already reaped by the loop above, so TearDown must not signal this id.
    std::erase(peers_, pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(IsWindow(peer));
}
