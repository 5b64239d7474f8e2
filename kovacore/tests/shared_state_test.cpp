/*
 * Checks the life of the section that processes share: the first attach fills it in, a later one
 * only joins the count, and the last detach writes the settings to the ini file. The global lock
 * is tested against another process and another thread. The second process is a spawned probe,
 * which reports through files in the test's folder, so a test waits for its exit or for its file
 * before it goes on.
 */
#include "adjustments.h"
#include "kovacore_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

class KovaSharedState : public KovaCoreTest {
protected:
    kova::test::ChildProcess Probe(const std::vector<std::string>& args)
    {
        return kova::test::ChildProcess::Spawn(KOVACORE_PROBE, args);
    }
};

TEST_F(KovaSharedState, TheFirstProcessWithoutABoardSetsUpAnNtscBoardOfType1)
{
    KovaSharedSection& shared = Attach().Shared();
    EXPECT_EQ(shared.processCount, 1u);
    EXPECT_EQ(shared.initialised, 1);
    EXPECT_EQ(shared.boardType, 1);
    // The adjustment arrays are indexed by the adjustment's number less 256, so 264 is element 8.
    EXPECT_EQ(shared.adjustments[257 - 256], 0);
    EXPECT_EQ(shared.ntscFlag, 1u);
    EXPECT_EQ(shared.adjustmentDefaults[257 - 256], 0x12345678);
    EXPECT_EQ(shared.adjustments[264 - 256], 260);
    EXPECT_EQ(shared.adjustments[271 - 256], -5);
    EXPECT_EQ(shared.dvDeviceType, 1u);
    // Frame geometry waits for the first device open.
    EXPECT_EQ(shared.frameSize, 0u);
    EXPECT_EQ(shared.difSequences, 0u);
    EXPECT_EQ(shared.systemOpenCount, 0u);
}

TEST_F(KovaSharedState, ASecondProcessSharesTheStateWithoutLoadingItAgain)
{
    KovaSharedSection& shared = Attach().Shared();
    // The file changes after the section was filled: a probe that loaded it again would report 257
    // instead of 260.
    WriteText(IniPath(), "[KOVA.kovacore]\nDVFormat=257\n");
    const std::string out = Folders().Path("probe.txt");
    auto child = Probe({"attach", out});
    int exitCode = -1;
    ASSERT_TRUE(child.Wait(30s, &exitCode));
    EXPECT_EQ(exitCode, 0);
    // The 2 counts this process and the probe; the probe's detach brings the count back to 1.
    EXPECT_EQ(ReadText(out), "2 1 260");
    EXPECT_EQ(shared.processCount, 1u);
}

TEST_F(KovaSharedState, TheLastProcessToDetachSavesTheSettings)
{
    ASSERT_EQ(Attach().Settings().Set(270, -3), KOVA_S_OK);
    auto child = Probe({"attach", Folders().Path("probe.txt")});
    ASSERT_TRUE(child.Wait(30s));
    // The probe has detached, but this process is still attached, so nothing may be saved yet.
    EXPECT_EQ(ReadText(IniPath()).find("SRDelay"), std::string::npos);

    KovaProcessDetach();
    const std::string ini = ReadText(IniPath());
    EXPECT_NE(ini.find("[KOVA.kovacore]"), std::string::npos);
    EXPECT_NE(ini.find("SRDelay=-3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SRFlying=-5"), std::string::npos) << ini;
    EXPECT_NE(ini.find("DVFormat=260"), std::string::npos) << ini;
}

TEST_F(KovaSharedState, ALockHeldByALiveProcessFailsLockUsersAndOneThatDiedIsTakenOver)
{
    KovaProcess& process = Attach();
    const std::string ready = Folders().Path("locked");
    auto child = Probe({"hold-lock", ready});
    // The probe writes the file only once it holds the lock, so from here on the lock is taken.
    ASSERT_TRUE(kova::test::WaitUntil([&] { return !ReadText(ready).empty(); }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(process.Settings().Set(270, 7), KOVA_E_WRONG_STATE);
    // The call waits for the lock before it gives up, and the refused value 7 must leave the old 5
    // in place.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 9s);
    std::int32_t value = 0;
    process.Settings().Get(270, &value);
    EXPECT_EQ(value, 5);

    // A killed probe never releases the lock, so the next call succeeds only by taking it over.
    child.Kill();
    EXPECT_EQ(process.Settings().Set(270, 7), KOVA_S_OK);
    process.Settings().Get(270, &value);
    EXPECT_EQ(value, 7);
}

TEST_F(KovaSharedState, TheLockExcludesOtherThreadsOfTheProcess)
{
    KovaSharedSection& shared = Attach().Shared();
    ASSERT_TRUE(KovaLockAcquire(shared));
    std::atomic<bool> taken{false};
    std::thread other([&] {
        taken = KovaLockAcquire(shared);
        KovaLockRelease(shared);
    });
    // The thread gets time to reach the lock; were it let in, the flag would be set by now.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(taken.load());
    KovaLockRelease(shared);
    other.join();
    EXPECT_TRUE(taken.load());
}

} // namespace
