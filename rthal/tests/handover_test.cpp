// Two programs hand the board over through their device objects: the one
// that gave its device up keeps the still on the output until the other
// takes the board, then ends its output within its hand-over timer.
#include "rthal_fixture.h"

#include "rthal/handover.h"

#include <unistd.h>

namespace {

using namespace rthaltest;

constexpr DWORD kBoardOwner = 4;

class RthalHandoverTest : public DeviceTest {
protected:
    DWORD Owner() const { return std::atomic_ref<DWORD>(*reinterpret_cast<DWORD*>(CommonMem() + kBoardOwner)).load(); }

    kova::test::ChildProcess Hold(const std::string& report) { return HoldInProbe(Folders().Path(report)); }
};

TEST_F(RthalHandoverTest, TheBoardPassesToTheProgramThatEnablesWithinTheHandoverTimer)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    HalDevice* device = create_(2);
    ASSERT_TRUE(device && device->GetInterface(2));
    ASSERT_TRUE(device->Initialize(0, 48000, 0));
    auto first = Hold("first.txt");
    EXPECT_NE(kova::test::ReadFileBytes(Folders().Path("first.txt")).find("enabled=1"), std::string::npos);
    // Given up but not handed over: its still stays on the output, the board is free.
    EXPECT_EQ(DriverState(), 513u);
    EXPECT_EQ(Owner(), 0u);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(device->Enable(0, TRUE), 1);
    const auto took = std::chrono::steady_clock::now() - start;
    // The other program's 50 ms timer saw the board taken, stopped and
    // ended its output (100 ms settles each); then this one began.
    EXPECT_LT(took, 1500ms);
    EXPECT_EQ(Owner(), static_cast<DWORD>(getpid()));
    EXPECT_EQ(DriverState(), 513u);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(device->CommitFrames(TRUE));

    // While this device is enabled, another program cannot take the board.
    auto second = Hold("second.txt");
    EXPECT_NE(kova::test::ReadFileBytes(Folders().Path("second.txt")).find("enabled=0"), std::string::npos);
    EXPECT_EQ(Owner(), static_cast<DWORD>(getpid()));

    // Given up here, the board is free again and the still stays out.
    EXPECT_EQ(device->Enable(0, FALSE), 1);
    EXPECT_EQ(Owner(), 0u);
    EXPECT_EQ(DriverState(), 513u);
    ASSERT_TRUE(device->Release());
}

// The recording and device modules ask for and set words before their
// memory is open and after it is closed: a read gives 0, a write lands
// nowhere; with the memory, both reach the word at its offset.
TEST(RthalHandoverWords, WithoutTheMemoryAWordReadsZeroAndAWriteGoesNowhere)
{
    EXPECT_EQ(handover::ReadWord(nullptr, kBoardOwner), 0u);
    handover::WriteWord(nullptr, kBoardOwner, 7);
    alignas(DWORD) BYTE memory[12] = {};
    handover::WriteWord(memory, kBoardOwner, 0x01020304u);
    EXPECT_EQ(handover::ReadWord(memory, kBoardOwner), 0x01020304u);
    EXPECT_EQ(handover::ReadWord(memory, 0), 0u);
    EXPECT_EQ(handover::ReadWord(memory, 8), 0u);
}

} // namespace
