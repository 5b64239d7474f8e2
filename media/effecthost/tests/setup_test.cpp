// The settings dialog of a transition record, run through the host with the
// real wipe plug-in on Qt's offscreen platform: OK hands the record the name
// and the edited block, Cancel gives the plug-in its own block back, and the
// preview asks for the frames of the transition's length.
#include "media/effectengine.h"
#include "media/effectparam.h"

#include "kova/testsupport.h"
#include "lpxgui.h"
#include "media/dvglobals.h"
#include "transitiontest.h"

#include <QAbstractButton>
#include <QDialog>
#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr const char* kBox = "Basic - Box";
constexpr int kOk = 1, kCancel = 2;

std::mutex fetchLock;
std::vector<std::pair<int, int>> fetched; // which, frame

void Fetch(int which, int frame, MyBmp*)
{
    std::lock_guard lock(fetchLock);
    fetched.emplace_back(which, frame);
}

class TransitionSetup : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        g_dvEngine.geometry = StandardGeometry(FALSE);
        driver.LoadEffectPlugins();
        const int size = driver.GetParamSize(kBox);
        ASSERT_GT(size, 8);
        before.resize(size);
        ASSERT_EQ(driver.GetParams(kBox, before.data()), 1);
        // The record's block differs from the plug-in's in its preview flags.
        stored = before;
        stored[4] ^= PREVIEW_OVER_SCAN;
        record.Set("before", FALSE, 0, 720, 480, 24, 14, 672, 452);
        auto* block = new BYTE[stored.size()];
        std::copy(stored.begin(), stored.end(), block);
        record.SetParamBlock(block, static_cast<DWORD>(stored.size()));
        std::lock_guard lock(fetchLock);
        fetched.clear();
    }

    // The dialog, closed with the button once the preview has its frames.
    int Run(int button)
    {
        const auto drive = [&](QDialog* dialog) {
            EXPECT_TRUE(kova::transition_test::PumpUntil([] {
                std::lock_guard lock(fetchLock);
                return fetched.size() >= 2;
            }));
            auto* close = qobject_cast<QAbstractButton*>(ZrItemGetHandle(dialog, button));
            ASSERT_NE(close, nullptr);
            close->click();
        };
        return kova::transition_test::DriveModal(
            [&] { return RunTransitionSetup(driver, record, 45, kBox, 0, &Fetch); }, drive);
    }

    std::vector<BYTE> Current()
    {
        std::vector<BYTE> block(before.size());
        driver.GetParams(kBox, block.data());
        return block;
    }

    CEffectEngineDriver driver;
    CEffectParam record;
    std::vector<BYTE> before, stored;
};

TEST_F(TransitionSetup, CancelGivesThePluginItsOwnBlockBack)
{
    EXPECT_EQ(Run(kCancel), 0);
    EXPECT_EQ(Current(), before);
    EXPECT_EQ(record.GetName(), "before");
    EXPECT_EQ(std::vector<BYTE>(record.GetBlock(), record.GetBlock() + record.GetBlockSize()), stored);
    std::lock_guard lock(fetchLock);
    EXPECT_EQ(fetched, (std::vector<std::pair<int, int>>{{0, 0}, {1, 44}}));
}

TEST_F(TransitionSetup, OkHandsTheRecordTheNameAndTheBlock)
{
    EXPECT_EQ(Run(kOk), 1);
    EXPECT_EQ(record.GetName(), kBox);
    EXPECT_EQ(std::vector<BYTE>(record.GetBlock(), record.GetBlock() + record.GetBlockSize()), stored);
    EXPECT_EQ(Current(), stored);
}

TEST_F(TransitionSetup, UnknownNameShowsNothingAndKeepsTheRecord)
{
    EXPECT_EQ(RunTransitionSetup(driver, record, 45, "Basic - Nothing", 0, &Fetch), 0);
    EXPECT_EQ(record.GetName(), "before");
    EXPECT_EQ(record.GetBlockSize(), stored.size());
}

} // namespace
