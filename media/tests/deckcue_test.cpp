// Cueing the board model's deck, readying it for a recording and stopping it
// before output, through the engine on the caller's thread (no job).
#include "decktest.h"

#include <algorithm>
#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

// The deck modes the board shows while an operation runs, each change once.
class ModeWatch {
public:
    ModeWatch()
        : info_(static_cast<BYTE*>(GetCordaxAddress())), thread_([this] {
              while (!done_) {
                  const BYTE mode = std::atomic_ref<BYTE>(info_[590]).load();
                  if (modes_.empty() || modes_.back() != mode)
                      modes_.push_back(mode);
                  std::this_thread::sleep_for(1ms);
              }
          })
    {
    }
    std::vector<BYTE> Stop()
    {
        done_ = true;
        thread_.join();
        return modes_;
    }

private:
    BYTE* info_;
    std::atomic<bool> done_{false};
    std::vector<BYTE> modes_;
    std::thread thread_;
};

bool Saw(const std::vector<BYTE>& modes, std::initializer_list<BYTE> wanted)
{
    return std::find_first_of(modes.begin(), modes.end(), wanted.begin(), wanted.end()) != modes.end();
}

class DeckCueTest : public mediatest::DeckTest {
protected:
    CAVIThread engine;
};

// Three minutes ahead: winds to 90 s before the target, searches forward,
// and plays from about 150 frames before the in point.
TEST_F(DeckCueTest, AnInPointMinutesAheadWindsThenSearches)
{
    mediatest::MakeTape(TapePath(), false, 190);
    StartBoard();
    const LONG in = TimecodeToFrame(0, 3, 0, 0);
    ModeWatch watch;
    ASSERT_TRUE(engine.CueDeck(in));
    const LONG at = DeckFrame();
    const std::vector<BYTE> modes = watch.Stop();
    const auto wind = std::find(modes.begin(), modes.end(), 3);
    ASSERT_NE(wind, modes.end()) << testing::PrintToString(modes);
    EXPECT_NE(std::find(wind, modes.end(), 8), modes.end()) << testing::PrintToString(modes);
    EXPECT_EQ(modes.back(), 7);
    EXPECT_GT(at, in - 600);
    EXPECT_LT(at, in);
    EXPECT_TRUE(TakeReports().empty());
}

// The target (150 frames before the in point) lies 50 frames ahead of the
// paused deck: it is played from where it is.
TEST_F(DeckCueTest, ATargetJustAheadIsCuedWithoutASearch)
{
    mediatest::MakeTape(TapePath(), false, 30);
    StartBoard();
    PauseNear(engine, 150);
    const LONG from = DeckFrame();
    ModeWatch watch;
    ASSERT_TRUE(engine.CueDeck(from + 150 + 50));
    const std::vector<BYTE> modes = watch.Stop();
    EXPECT_FALSE(Saw(modes, {3, 4, 8, 9, 17, 23})) << testing::PrintToString(modes);
    EXPECT_EQ(modes.back(), 7);
    EXPECT_GE(DeckFrame(), from);
}

} // namespace
