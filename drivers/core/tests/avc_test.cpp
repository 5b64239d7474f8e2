// The AV/C mailbox against the board model's deck: time-code polls,
// transactions answered, timed out and aborted, busy acknowledges, and the
// deck mode from transport states.
#include <gtest/gtest.h>

#include "rig.h"

namespace kovadrv::testing {
namespace {

const std::vector<std::uint8_t> kMediumInfo = {0x01, 0x20, 0xDA, 0x7F, 0x7F};
const std::vector<std::uint8_t> kPlayForward = {0x00, 0x20, 0xC3, 0x75};

std::uint8_t copy_byte(Rig& rig, std::uint32_t offset) { return KovaShared(rig.info()[offset]).load(); }

TEST(Avc, TimeCodePollFillsTheValueOrMarksItMissing)
{
    struct Case {
        sim::DeckKind deck;
        std::uint32_t code;
        std::int32_t value;
    };
    for (const Case& c : {Case{sim::DeckKind::Deck, 0xC, 0x01020304}, Case{sim::DeckKind::DeckWithoutTape, 0xA, -1}}) {
        TempFolder folder;
        RigOptions o;
        o.deck = c.deck;
        if (c.deck == sim::DeckKind::Deck) {
            o.tape = folder.path() + "/tc.dv";
            write_test_tape(o.tape, o.standard, 30, {1, 2, 3, 4}, 48000);
        }
        Rig rig(o);
        rig.start_receive(-1);
        ASSERT_TRUE(rig.connect());
        auto& s = rig.status();
        KovaShared(s.timecodeValue).store(0x55);
        KovaShared(s.timecodeRequest).store(1u);
        ASSERT_TRUE(rig.step_until([&] { return KovaShared(s.timecodeRequest).load() == 0; }, 10));
        EXPECT_EQ(KovaShared(s.timecodeResponseCode).load(), c.code);
        EXPECT_EQ(KovaShared(s.timecodeValue).load(), c.value);
    }
}

TEST(Avc, TransactionIsAnswered)
{
    Rig rig;
    rig.start_receive(-1);
    ASSERT_TRUE(rig.connect());
    auto& s = rig.status();
    rig.post_command(kMediumInfo, true, 100);
    ASSERT_TRUE(rig.step_until([&] { return rig.transaction_state() != KOVA_TRANSACTION_PENDING; }, 10));
    EXPECT_EQ(rig.transaction_state(), KOVA_TRANSACTION_ANSWERED);
    EXPECT_EQ(KovaShared(s.transactionTimeout).load(), 0u);
    EXPECT_EQ(KovaShared(s.transactionResponse.length).load(), 5u);
    // Stable, tape subunit, MEDIUM INFO: the response code byte is the first wire byte.
    EXPECT_EQ(KovaShared(s.transactionResponse.words[0]).load() >> 8, 0x0C20DAu);
    EXPECT_EQ(rig.buffer()[KOVA_STATUS_BLOCK + KOVA_STATUS_TRANSACTION_RCODE_BYTE], 0x0C);
}

TEST(Avc, BusyAcknowledgesAreRetried)
{
    Rig rig;
    rig.start_receive(-1);
    ASSERT_TRUE(rig.connect());
    rig.board().deck().set_busy_acks(3);
    rig.post_command(kMediumInfo, true, 100);
    ASSERT_TRUE(rig.step_until([&] { return rig.transaction_state() != KOVA_TRANSACTION_PENDING; }, 20));
    EXPECT_EQ(rig.transaction_state(), KOVA_TRANSACTION_ANSWERED);
}

TEST(Avc, UnansweredTransactionTimesOut)
{
    RigOptions o;
    o.response_delay = 60'000'000'000; // the deck never answers in time
    Rig rig(o);
    rig.start_receive(-1);
    ASSERT_TRUE(rig.connect());
    rig.post_command(kMediumInfo, true, 10);
    rig.steps(9);
    EXPECT_EQ(rig.transaction_state(), KOVA_TRANSACTION_PENDING);
    rig.step();
    EXPECT_EQ(rig.transaction_state(), KOVA_TRANSACTION_TIMED_OUT);
}

TEST(Avc, BusResetAbortsThePendingTransaction)
{
    RigOptions o;
    o.response_delay = 60'000'000'000;
    Rig rig(o);
    rig.start_receive(-1);
    ASSERT_TRUE(rig.connect());
    auto& s = rig.status();
    rig.post_command(kMediumInfo, true, 1000);
    rig.steps(3);
    ASSERT_EQ(rig.transaction_state(), KOVA_TRANSACTION_PENDING);
    rig.board().bus().initiate_reset();
    ASSERT_TRUE(rig.step_until([&] { return rig.transaction_state() != KOVA_TRANSACTION_PENDING; }, 5));
    EXPECT_EQ(rig.transaction_state(), KOVA_TRANSACTION_ABORTED);
    EXPECT_EQ(KovaShared(s.deviceStatus).load(), KOVA_DEVICE_SEARCHING);
    EXPECT_EQ(KovaShared(s.timecodeValue).load(), -1);
    // After the reset the deck is found again.
    EXPECT_TRUE(rig.connect());
}

TEST(Avc, TransportStateGivesTheDeckMode)
{
    const auto rig = connected_rig_on_recorded_tape();
    ASSERT_TRUE(rig) << "the deck was not found";
    auto& s = rig->status();
    // The stopped deck: WIND STOP, stable.
    EXPECT_EQ(copy_byte(*rig, KOVA_INFO_COPY_DECK_MODE), 2);
    EXPECT_EQ(KovaShared(s.transportState).load(), 0x60C4u);

    rig->post_command(kPlayForward, false, 0);
    ASSERT_TRUE(rig->step_until([&] { return KovaShared(s.transportState).load() == 0x75C3u; }, 20));
    ASSERT_TRUE(
        rig->step_until([&] { return copy_byte(*rig, KOVA_INFO_COPY_DECK_FLAGS) & KOVA_DECK_FLAG_STABLE; }, 20));
    EXPECT_EQ(copy_byte(*rig, KOVA_INFO_COPY_DECK_MODE), 7);
    EXPECT_EQ(rig->info()[offsetof(KovaDvInfoBlock, deckMode)], 7);
    EXPECT_EQ(rig->board().deck().transport(), (sim::TransportState{0xC3, 0x75}));
}

// Every command but a frame step goes out a second time after the re-send
// wait (15 on NTSC, counting the interrupt that took the command).
TEST(Avc, CommandsAreSentAgainExceptFrameSteps)
{
    struct Case {
        std::vector<std::uint8_t> command;
        int resent_after; // 0: never
    };
    for (const Case& c : {Case{kPlayForward, 14}, Case{{0x00, 0x20, 0xC3, 0x30}, 0}}) {
        Rig rig;
        rig.start_receive(-1);
        ASSERT_TRUE(rig.connect());
        auto& s = rig.status();
        const std::uint32_t word = 0x00200000u | c.command[2] << 8 | c.command[3];
        rig.post_command(c.command, false, 0);
        rig.step();
        ASSERT_EQ(KovaShared(s.lastSent.words[0]).load(), word);
        std::vector<int> sent_at;
        for (int i = 1; i <= 30; ++i) {
            rig.step();
            if (KovaShared(s.lastSent.words[0]).load() == word)
                sent_at.push_back(i);
        }
        if (c.resent_after)
            EXPECT_EQ(sent_at, std::vector<int>{c.resent_after});
        else
            EXPECT_TRUE(sent_at.empty());
    }
}

// A frame step taken at the interrupt where an earlier command's re-send is
// due goes out itself: the newer command stands, the older one is not sent
// again over it.
TEST(Avc, FrameStepAtTheReSendIsNotReplaced)
{
    const std::vector<std::uint8_t> pause = {0x00, 0x20, 0xC3, 0x7D};
    const std::vector<std::uint8_t> next_frame = {0x00, 0x20, 0xC3, 0x30};
    Rig rig;
    rig.start_receive(-1);
    ASSERT_TRUE(rig.connect());
    auto& s = rig.status();
    rig.post_command(pause, false, 0);
    rig.steps(14);
    rig.post_command(next_frame, false, 0);
    rig.step();
    EXPECT_EQ(KovaShared(s.lastSent.words[0]).load(), 0x0020C330u);
    for (int i = 0; i < 20; ++i) {
        rig.step();
        EXPECT_NE(KovaShared(s.lastSent.words[0]).load(), 0x0020C37Du) << i;
    }
}

// While a transaction waits for its answer the driver puts its command back
// to be sent again (after the retry wait, or when an answer to another
// command comes first). A command the device library posted in the meantime
// is newer and goes out itself: wherever the post falls, it is sent.
TEST(Avc, ACommandPostedWhileATransactionWaitsIsSent)
{
    struct Case {
        const char* what;
        sim::SimTime response_delay;
    };
    const std::vector<std::uint8_t> pause = {0x00, 0x20, 0xC3, 0x7D};
    for (const Case& c : {Case{"deck silent", 60'000'000'000}, Case{"answers a period late", 40'000'000}}) {
        for (int after = 0; after < 8; ++after) {
            RigOptions o;
            o.response_delay = c.response_delay;
            Rig rig(o);
            rig.start_receive(-1);
            ASSERT_TRUE(rig.connect()) << c.what;
            auto& s = rig.status();
            rig.post_command(kMediumInfo, true, 1000);
            rig.step();
            rig.steps(after);
            ASSERT_EQ(KovaShared(s.commandSlot.length).load(), 0u) << c.what << " " << after;
            rig.post_command(pause, false, 0);
            EXPECT_TRUE(rig.step_until([&] { return KovaShared(s.lastSent.words[0]).load() == 0x0020C37Du; }, 20))
                << c.what << ", posted " << after << " periods after the transaction went out";
        }
    }
}

TEST(Avc, PredictedDeckModeShowsAtOnce)
{
    Rig rig;
    rig.start_receive(-1);
    ASSERT_TRUE(rig.connect());
    auto& s = rig.status();
    rig.post_command({0x00, 0x20, 0xC4, 0x75}, false, 0); // WIND FAST FORWARD
    KovaShared(s.deckModePrediction).store(1u);
    rig.step();
    EXPECT_EQ(copy_byte(rig, KOVA_INFO_COPY_DECK_MODE), 3);
    EXPECT_EQ(KovaShared(s.transportState).load(), 0x75C4u);
    EXPECT_EQ(copy_byte(rig, KOVA_INFO_COPY_DECK_FLAGS) & KOVA_DECK_FLAG_STABLE, 0);
    rig.steps(3);
    EXPECT_EQ(KovaShared(s.deckModePrediction).load(), 0u);
}

} // namespace
} // namespace kovadrv::testing
