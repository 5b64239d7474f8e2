// The deck panel's rules without a display.
#include "suite/deckpanel.h"

#include <gtest/gtest.h>

using namespace kovideo;

namespace {

TEST(DeckPanel, HitTestFindsEachButtonByItsColour)
{
    // Going through the drawn image also checks the colour conversions: if red and blue were
    // swapped on one side only, rows 0 and 2 would trade places.
    const std::vector<COLORREF> map = HitMapColours(DrawDeckHitMap());
    const std::vector<DeckButton>& table = DeckButtonTable();
    for (std::size_t row = 0; row < table.size(); ++row) {
        // Two pixels inside the corner is still shared ground for row 3, whose point (14, 51) also
        // lies in row 0; it passes because row 3 is painted later.
        const QPoint p = table[row].position + QPoint(2, 2);
        EXPECT_EQ(DeckHitTest(map, kDeckPanelWidth, kDeckPanelHeight, p.x(), p.y(), true), static_cast<int>(row))
            << row;
    }
    // The loop above found this same pixel with Sync Rec enabled, so the flag alone turns the
    // result into -1.
    const QPoint syncRec = table[kSyncRecRow].position + QPoint(2, 2);
    EXPECT_EQ(DeckHitTest(map, kDeckPanelWidth, kDeckPanelHeight, syncRec.x(), syncRec.y(), false), -1);
    EXPECT_EQ(DeckHitTest(map, kDeckPanelWidth, kDeckPanelHeight, 135, 128, true), -1); // background
    EXPECT_EQ(DeckHitTest(map, kDeckPanelWidth, kDeckPanelHeight, 140, 10, true), -1);  // outside
    EXPECT_EQ(DeckHitTest({}, kDeckPanelWidth, kDeckPanelHeight, 10, 10, true), -1);    // no map
}

TEST(DeckPanel, ShuttleBandsAndCodes)
{
    // The offsets sit at band edges, where rounding errors show: -7 and -6 part positions 4 and 5,
    // and 5 and 6 part 5 and 6. The outermost values check the clamping to 0 and 10.
    const std::pair<int, int> bands[] = {{-55, 0}, {-54, 1}, {-43, 1}, {-42, 2}, {-31, 2}, {-30, 3}, {-19, 3},
                                         {-18, 4}, {-7, 4},  {-6, 5},  {5, 5},   {6, 6},   {17, 6},  {18, 7},
                                         {30, 8},  {41, 8},  {42, 9},  {53, 9},  {54, 10}, {500, 10}};
    for (const auto& [offset, position] : bands)
        EXPECT_EQ(ShuttlePosition(offset), position) << offset;
    EXPECT_EQ(ShuttleCode(0, 7), 0x7F97u);
    EXPECT_EQ(ShuttleCode(8, 7), 0x7F87u);
    EXPECT_EQ(ShuttleCode(10, 7), 0x7F91u);
    // From here on the position stays at 5 and only the deck mode changes the code.
    EXPECT_EQ(ShuttleCode(5, 7), 0x7F8Au); // forward pause
    EXPECT_EQ(ShuttleCode(5, 9), 0x7F8Eu); // reverse pause while reviewing
    EXPECT_EQ(ShuttleCode(5, 21), 0x7F8Eu);
    EXPECT_EQ(ShuttleCode(5, 10), 0u); // already paused
    EXPECT_EQ(ShuttleCode(5, 14), 0u);
}

TEST(DeckPanel, CommandRules)
{
    const DeckCommandRule* play = FindDeckCommand(32817);
    ASSERT_NE(play, nullptr);
    EXPECT_TRUE(play->guarded);
    EXPECT_EQ(play->stopOwner, StopOwner::Yes);
    EXPECT_EQ(play->code, 70u);
    const DeckCommandRule* stop = FindDeckCommand(32818);
    ASSERT_NE(stop, nullptr);
    EXPECT_FALSE(stop->guarded);
    EXPECT_EQ(stop->stopOwner, StopOwner::No);
    EXPECT_EQ(FindDeckCommand(32823)->stopOwner, StopOwner::OnlyDvcpro);
    EXPECT_EQ(FindDeckCommand(32848)->code, 91u);
    // The shuttle's rule has no fixed code, unlike the buttons checked above.
    EXPECT_EQ(FindDeckCommand(kShuttleCommand)->code, 0u);
    EXPECT_EQ(FindDeckCommand(32825), nullptr); // Sync Rec goes to the owner
}

// A sender over fakes: the deck refuses refusals times, the clock moves
// stepMs a call.
struct FakeDeck {
    // The sender's callbacks capture this object's address, so a FakeDeck must stay in place and
    // outlive every sender made from it.
    int refusals = 0;
    bool connected = true;
    DWORD now = 0, stepMs = 100;
    int pumps = 0, tries = 0;
    DeckCommandSender Sender()
    {
        // The try is counted before the comparison, so 3 refusals make the fourth try succeed.
        // Each clock reading advances the time, which lets the retry loop run out without real
        // waiting.
        return DeckCommandSender({[this](DWORD) { return ++tries > refusals ? TRUE : FALSE; },
                                  [this] { return connected; }, [this] { return now += stepMs; }, [this] { ++pumps; }});
    }
};

TEST(DeckPanel, SenderRetriesWhileTheDeckRefusesForAtMostTenSeconds)
{
    FakeDeck late;
    late.refusals = 3;
    DeckCommandSender sender = late.Sender();
    EXPECT_TRUE(sender.SendDeckCommand(70));
    EXPECT_EQ(late.tries, 4);
    EXPECT_EQ(late.pumps, 3); // one message between tries
    EXPECT_FALSE(sender.Busy());

    FakeDeck never;
    never.refusals = 1000000;
    DeckCommandSender stubborn = never.Sender();
    EXPECT_FALSE(stubborn.SendDeckCommand(70));
    // The start reads 100 and the nth check reads n * 100 ms later, so a 10 s limit allows 99
    // tries; the bound leaves a little slack.
    EXPECT_LE(never.tries, 101); // 10 s of 100 ms tries

    FakeDeck gone;
    gone.connected = false;
    DeckCommandSender unplugged = gone.Sender();
    EXPECT_FALSE(unplugged.SendDeckCommand(70));
    // The connection is checked ahead of the first try, so the control call is never reached.
    EXPECT_EQ(gone.tries, 0);
}

TEST(DeckPanel, SenderRefusesASecondSendFromAMessageItDispatched)
{
    FakeDeck deck;
    // One refusal is needed to reach the pump, the only place where the second send is made.
    deck.refusals = 1;
    // Starts as TRUE so that the test fails if the pump never runs.
    BOOL inner = TRUE;
    // The pump callback needs the sender's address before the sender exists; the pointer is filled
    // in before the first send.
    DeckCommandSender* outer = nullptr;
    DeckCommandSender sender({[&](DWORD) { return ++deck.tries > deck.refusals ? TRUE : FALSE; }, [] { return true; },
                              [&] { return deck.now += 10; }, [&] { inner = outer->SendDeckCommand(66); }});
    outer = &sender;
    EXPECT_TRUE(sender.SendDeckCommand(70));
    EXPECT_FALSE(inner);
}

TEST(DeckPanel, WhenARunningDeckIsStopped)
{
    struct Case {
        DeckState state;
        bool stop;
    };
    // The rows from the second to the one without a stream each change one field of the playing
    // deck, so each proves one condition by itself. The ejected row also clears the answer bit,
    // which shows that mode 1 is ruled out before a missing answer can force a stop. The two
    // winding rows differ in the DVCPRO flag only, and the last row differs from the stopped one
    // in the answer bit only.
    const Case cases[] = {
        {{true, true, 0, true, 7, 0x40, false}, true},    // playing
        {{false, true, 0, true, 7, 0x40, false}, false},  // the deck-mode check refuses
        {{true, false, 0, true, 7, 0x40, false}, false},  // no device
        {{true, true, 513, true, 7, 0x40, false}, false}, // the board outputs
        {{true, true, 528, true, 7, 0x40, false}, false}, {{true, true, 0, false, 7, 0x40, false}, false}, // no stream
        {{true, true, 0, true, 1, 0x00, false}, false},                                                    // ejected
        {{true, true, 0, true, 2, 0x40, false}, false},                                                    // stopped
        {{true, true, 0, true, 3, 0x40, false}, false},                                                    // winding
        {{true, true, 0, true, 3, 0x40, true}, true},  // winding DVCPRO
        {{true, true, 0, true, 2, 0x00, false}, true}, // no answer yet: sent
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeckNeedsStop(c.state), c.stop) << c.state.deckMode << " " << c.state.driverState;
}

} // namespace
