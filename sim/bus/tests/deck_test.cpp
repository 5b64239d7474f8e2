// The deck through its bus interface, seen from a stand-in board node: its
// configuration ROM, its AV/C answers and what its transport puts on the
// cable or lays on the tape.
#include "sim/bus.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fake_board.h"
#include "sim/testing/test_frames.h"

namespace sim::test {
namespace {

// Whole division gives 33,366,666 ns and drops two thirds of a nanosecond, so 30 of these fall 20
// ns short of 30 true periods.
constexpr SimTime kNtscPeriod = 1'001'000'000 / 30;

// A board and a deck on one bus, ready for commands once constructed. The deck is built on the bus
// and is declared after it, and the tests drive all time through the clock.
class DeckBench {
public:
    explicit DeckBench(DeckOptions options)
    {
        // Answers and mode changes at once, so that a command takes no model
        // time and a run of periods holds exactly that many frames.
        options.response_delay = 0;
        options.mode_change_delay = 0;
        bus.attach_board(board);
        deck = std::make_unique<DvDeck>(bus, options);
        // Lets the reset that follows the plugging run out, so that deck_node() is valid for the
        // first command.
        clock.advance(Bus::kResetTime);
    }
    ~DeckBench()
    {
        // The deck goes first, while the bus it was built on and the board it answers to still
        // exist.
        deck.reset();
        bus.detach_board(board);
    }

    // Read afresh for each request, since a bus reset may renumber the nodes. Entry 0 belongs to
    // the board's port 1.
    std::uint8_t deck_node() const { return board.topology.port_peer[0]; }

    Ack write(const std::vector<std::uint8_t>& frame)
    {
        AsyncRequest request;
        request.source = board.id();
        request.destination = static_cast<std::uint16_t>(kLocalBusId | deck_node());
        // A command of four bytes, such as a transport command, travels as a quadlet write, and
        // one of any other length as a block write.
        request.tcode = frame.size() == 4 ? Tcode::WriteQuadlet : Tcode::WriteBlock;
        request.offset = kFcpCommandAddress;
        request.data = frame;
        return bus.write(request);
    }

    // The response that comes back within a second, or nothing.
    std::vector<std::uint8_t> avc(const std::vector<std::uint8_t>& frame)
    {
        // Responses from earlier commands stay in the list, so only growth beyond this count is an
        // answer to this one.
        std::size_t before = board.writes.size();
        EXPECT_EQ(write(frame), Ack::Complete);
        // With no response delay the answer is due now, and a step of zero delivers it without
        // using model time. The loop after it serves tests that set a delay, in steps of one
        // millisecond.
        clock.advance(0);
        for (int ms = 0; ms < 1000 && board.writes.size() == before; ++ms)
            clock.advance(1'000'000);
        if (board.writes.size() == before)
            return {};
        EXPECT_EQ(board.writes.back().offset, kFcpResponseAddress);
        return board.writes.back().data;
    }

    // Plays a transport command and lets the deck run `periods` frame periods;
    // returns the markers of the frames it sent meanwhile.
    std::vector<std::int64_t> run(std::uint8_t opcode, std::uint8_t operand, int periods)
    {
        auto response = avc({0x00, 0x20, opcode, operand});
        EXPECT_EQ(response.at(0), 0x09) << "ACCEPTED";
        // Dropped after the answer, so that the markers cover only the periods counted here. With
        // periods at 0 the command takes effect and the heads stay where they are.
        board.frames.clear();
        clock.advance(periods * kNtscPeriod);
        std::vector<std::int64_t> markers;
        for (const auto& f : board.frames)
            markers.push_back(marker_of(f.data()));
        return markers;
    }

    TempDir dir;
    SteppedClock clock;
    FaultLog faults;
    Bus bus{clock, faults};
    FakeBoard board;
    std::unique_ptr<DvDeck> deck;
};

DeckOptions deck_with(const std::string& tape)
{
    DeckOptions options;
    options.tape_path = tape;
    return options;
}

TEST(DeckRom, HoldsWhatDiscoveryReads)
{
    TempDir dir;
    DeckOptions options = deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 2));
    options.guid_hi = 0x12345678;
    options.model_code = 5;
    DeckBench bench(options);
    // The acknowledge is Pending even for an address that fails; the outcome is in the response's
    // rcode.
    auto read = [&](std::uint64_t offset) {
        AsyncRequest request;
        request.source = bench.board.id();
        request.destination = static_cast<std::uint16_t>(kLocalBusId | bench.deck_node());
        request.tcode = Tcode::ReadQuadlet;
        request.offset = offset;
        ReadResponse response;
        EXPECT_EQ(bench.bus.read(request, response), Ack::Pending);
        return response;
    };
    // The bus information block comes first: its length of 4 quadlets in the top byte, then the
    // bus name 1394 in ASCII, then the two halves of the GUID. The model code from the options
    // shows in the top byte of the lower half.
    EXPECT_EQ(read(0xFFFFF0000400).quadlet >> 16, 0x0404u);
    EXPECT_EQ(read(0xFFFFF0000404).quadlet, 0x31333934u);
    EXPECT_EQ(read(0xFFFFF000040C).quadlet, 0x12345678u);
    EXPECT_EQ(read(0xFFFFF0000410).quadlet >> 24, 5u);
    // The root directory names the vendor; the unit directory AV/C.
    EXPECT_EQ(read(0xFFFFF0000418).quadlet, 0x03123456u);
    EXPECT_EQ(read(0xFFFFF0000428).quadlet, 0x1200A02Du);
    // This address lies beyond what the ROM holds.
    EXPECT_EQ(read(0xFFFFF0000800).rcode, Rcode::AddressError);
}

TEST(DeckAvc, AnswersTheStatusCommands)
{
    TempDir dir;
    // One hour is 3600 * 30 frames without drop-frame counting, and 65 more are 2 seconds and 5
    // frames, hence 01:00:02;05 below.
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 40, 3600 * 30 + 65)));

    struct Case {
        std::vector<std::uint8_t> command;
        std::vector<std::uint8_t> response;
    };
    // A status answer puts values where the command had 0xFF or 0x7F, and the transport state
    // replaces the opcode as well: C4 60 for a stopped tape. A command the deck does not implement
    // comes back unchanged but for 0x08 in its first byte.
    const Case cases[] = {
        {{0x01, 0xFF, 0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x0C, 0xFF, 0x30, 0x07, 0x20, 0x4B, 0x4F, 0x56}},
        {{0x01, 0x20, 0xD0, 0x7F}, {0x0C, 0x20, 0xC4, 0x60}},
        // 01:00:02;05 at the beginning of the tape: frames, seconds, minutes, hours.
        {{0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}, {0x0C, 0x20, 0x51, 0x71, 0x05, 0x02, 0x00, 0x01}},
        {{0x01, 0x20, 0xDA, 0x7F, 0x7F}, {0x0C, 0x20, 0xDA, 0x31, 0x30}},
        // What the deck does not do.
        {{0x01, 0x20, 0x52, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}, {0x08, 0x20, 0x52, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{0x01, 0xFF, 0x31, 0x07, 0xFF, 0xFF, 0xFF, 0xFF}, {0x08, 0xFF, 0x31, 0x07, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{0x00, 0x20, 0xC3, 0x50}, {0x08, 0x20, 0xC3, 0x50}},
        {{0x00, 0x20, 0xC5, 0x75}, {0x08, 0x20, 0xC5, 0x75}},
        {{0x03, 0x20, 0xD0, 0x7F}, {0x08, 0x20, 0xD0, 0x7F}},
        {{0x00, 0x21, 0xC3, 0x75}, {0x08, 0x21, 0xC3, 0x75}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bench.avc(c.command), c.response) << std::hex << int(c.command[2]);
}

TEST(DeckTransport, PlayDeliversEachFrameOncePerPeriod)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 100)));
    auto markers = bench.run(0xC3, 0x75, 30);
    ASSERT_EQ(markers.size(), 30u);
    for (std::size_t i = 0; i < markers.size(); ++i)
        EXPECT_EQ(markers[i], static_cast<std::int64_t>(i));
    EXPECT_EQ(bench.deck->transport(), (TransportState{0xC3, 0x75}));
    // The heads have moved on past frame 29, the last one sent.
    EXPECT_EQ(bench.deck->position(), 30);
    EXPECT_EQ(bench.deck->frames_sent(), 30);
    EXPECT_EQ(bench.board.channels.at(0), kDvChannel);
}

TEST(DeckTransport, SpeedsPausesAndSteps)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 600)));
    // Winding covers 30 frames a period, so ten periods make 300. The stop after it runs for no
    // periods and keeps that position.
    bench.run(0xC4, 0x75, 10); // wind to frame 300
    bench.run(0xC4, 0x60, 0);
    ASSERT_EQ(bench.deck->position(), 300);

    struct Case {
        std::uint8_t operand;
        std::vector<std::int64_t> markers; // over four periods
    };
    // The cases form a chain, each starting where the one before left the heads, so their order
    // matters. X1 ends at 304; half speed then passes 304, 304.5, 305 and 305.5 and leaves 306;
    // fourteen a period leads from there to 362, where reverse begins.
    const Case cases[] = {
        {0x7D, {300, 300, 300, 300}},       // forward pause repeats the frame
        {0x30, {301, 301, 301, 301}},       // next frame, then paused
        {0x40, {300, 300, 300, 300}},       // previous frame
        {0x38, {300, 301, 302, 303}},       // X1
        {0x37, {304, 304, 305, 305}},       // slow forward 1: half speed
        {0x3E, {306, 320, 334, 348}},       // fast forward 6: fourteen frames a period
        {0x48, {362, 361, 360, 359}},       // X1 reverse
        {0x4E, {358, 344, 330, 316}},       // fast reverse 6
        {0x6D, {302, 302, 302, 302}},       // reverse pause
    };
    for (const auto& c : cases)
        EXPECT_EQ(bench.run(0xC3, c.operand, 4), c.markers) << std::hex << int(c.operand);
    EXPECT_EQ(bench.deck->transport(), (TransportState{0xC3, 0x6D}));
}

TEST(DeckTransport, WindMovesWithoutPicturesAndStopsAtTheEnds)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 100)));
    EXPECT_TRUE(bench.run(0xC4, 0x75, 2).empty());
    EXPECT_EQ(bench.deck->position(), 60);
    // Two more periods would lead from 60 to 120; the position is held at the tape's 100 frames
    // and the transport stops by itself.
    bench.run(0xC4, 0x75, 2);
    EXPECT_EQ(bench.deck->position(), 100);
    EXPECT_EQ(bench.deck->transport(), (TransportState{0xC4, 0x60}));

    // No time code past the recording: the deck answers with unknown digits.
    EXPECT_EQ(bench.avc({0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}),
              (std::vector<std::uint8_t>{0x0C, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}));

    EXPECT_TRUE(bench.run(0xC4, 0x65, 2).empty());
    EXPECT_EQ(bench.deck->position(), 40);
    // From 40 the heads go to 10 and then past the beginning, which holds them at 0 and stops the
    // tape.
    bench.run(0xC4, 0x65, 2);
    EXPECT_EQ(bench.deck->position(), 0);
    EXPECT_EQ(bench.deck->transport(), (TransportState{0xC4, 0x60}));
}

TEST(DeckTransport, PlayStopsAtTheEndOfTheTape)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 5)));
    // The fifth period sends frame 4 and stops the transport, so the last three periods send
    // nothing.
    auto markers = bench.run(0xC3, 0x75, 8);
    EXPECT_EQ(markers, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(bench.deck->transport(), (TransportState{0xC4, 0x60}));
    EXPECT_EQ(bench.avc({0x01, 0x20, 0xD0, 0x7F}), (std::vector<std::uint8_t>{0x0C, 0x20, 0xC4, 0x60}));
}

// A tape wound to its end plays and searches in reverse from its last
// frame; forward play there finds nothing and stops.
TEST(DeckTransport, ReversePlayLeavesTheEndOfTheTape)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 100)));
    struct Case {
        std::uint8_t operand;
        std::vector<std::int64_t> markers; // over four periods
    };
    const Case cases[] = {
        {0x48, {99, 98, 97, 96}}, // X1 reverse
        {0x4F, {99, 79, 59, 39}}, // fastest reverse: twenty frames a period
        {0x75, {}},               // forward play
    };
    for (const auto& c : cases) {
        // Four periods wind up to 120 frames, enough to reach the end of this tape from wherever
        // the case before left the heads.
        bench.run(0xC4, 0x75, 4); // wind to the end
        ASSERT_EQ(bench.deck->position(), 100);
        EXPECT_EQ(bench.run(0xC3, c.operand, 4), c.markers) << std::hex << int(c.operand);
    }
    // The last case was forward play at the end, which falls back to stop without a frame.
    EXPECT_EQ(bench.deck->transport(), (TransportState{0xC4, 0x60}));
}

TEST(DeckTransport, ATapeCutShortWhilePlayingIsAFault)
{
    TempDir dir;
    const std::string tape = make_tape(dir, "t.dv", VideoStandard::NTSC, 100);
    DeckBench bench(deck_with(tape));
    bench.run(0xC3, 0x75, 10);
    EXPECT_EQ(bench.faults.count(), 0u);
    // An NTSC frame takes 120000 bytes, so the file keeps 20 frames. The heads stand at frame 10,
    // with the cut still ahead of them.
    ASSERT_EQ(truncate(tape.c_str(), 20 * 120000), 0);
    bench.run(0xC3, 0x75, 60);
    EXPECT_TRUE(bench.faults.contains("was cut to 20 frames while in the deck")) << bench.faults.count();
    // The transport remembers the text it last reported, so finding the same problem at a later
    // check adds no fault.
    EXPECT_EQ(bench.faults.count(), 1u) << "said once";
}

TEST(DeckTransport, RecordingRestampsWhatComesIn)
{
    TempDir dir;
    // Time code from 500 keeps it distinct from the frame index and from a count that starts at
    // zero.
    std::string path = make_tape(dir, "t.dv", VideoStandard::NTSC, 10, 500);
    {
        // The bench lives only in this block, so the deck is gone before the file is opened again
        // to be read.
        DeckBench bench(deck_with(path));
        // Frames 0 to 5 are played and must survive; recording starts over frame 6.
        bench.run(0xC3, 0x75, 6); // play to frame 6
        bench.run(0xC3, 0x7D, 0);
        ASSERT_EQ(bench.deck->position(), 6);
        bench.run(0xC2, 0x7D, 0); // record pause: nothing is laid down
        auto incoming = make_frame(VideoStandard::NTSC, 1000, 9000);
        bench.bus.send_iso(bench.board, kDvChannel, incoming.data(), incoming.size());
        EXPECT_EQ(bench.deck->frames_recorded(), 0);

        // No periods are run, since in RECORD the heads move with the frames that arrive and not
        // with the clock.
        bench.run(0xC2, 0x75, 0);
        for (int i = 0; i < 8; ++i) {
            // The incoming time code jumps by 7 a frame, so it would show at once if it were laid
            // down unchanged.
            auto frame = make_frame(VideoStandard::NTSC, 1000 + i, 9000 + 7 * i);
            bench.bus.send_iso(bench.board, kDvChannel, frame.data(), frame.size());
        }
        EXPECT_EQ(bench.deck->frames_recorded(), 8);
        // Eight frames from 6 on overwrite the last four of the old ten and lengthen the recording
        // to 14.
        EXPECT_EQ(bench.deck->position(), 14);
        EXPECT_EQ(bench.deck->transport(), (TransportState{0xC2, 0x75}));
        // A PAL frame has the wrong size for this tape; it is reported and dropped, and the frame
        // count of 14 below confirms that.
        auto wrong = make_frame(VideoStandard::PAL, 0, 0);
        bench.bus.send_iso(bench.board, kDvChannel, wrong.data(), wrong.size());
        EXPECT_TRUE(bench.faults.contains("144000-byte frame came in to be recorded on a 120000-byte tape"));
    }
    std::string error;
    auto tape = TapeFile::open(path, &error);
    ASSERT_TRUE(tape) << error;
    ASSERT_EQ(tape->frame_count(), 14);
    std::vector<std::uint8_t> frame(tape->frame_size());
    for (int i = 0; i < 14; ++i) {
        ASSERT_TRUE(tape->read_frame(i, frame.data()));
        bool recorded = i >= 6;
        // Frame 6 holds the first marker that came in, 1000, while frame 5 still holds its own
        // index.
        EXPECT_EQ(marker_of(frame.data()), recorded ? 1000 + i - 6 : i) << i;
        // The time code runs on from the frame before the recording; the
        // track number counts ten tracks per frame from the beginning.
        auto tc = read_subcode_timecode(frame.data(), VideoStandard::NTSC);
        ASSERT_TRUE(tc);
        EXPECT_EQ(frame_from_timecode(*tc, VideoStandard::NTSC), 500 + i) << i;
        // An NTSC recording counts in drop-frame unless the frame before it says otherwise, as
        // frame 5 does here.
        EXPECT_EQ(tc->drop_frame, false);
        // The frames came in with track number 0, so these values can only come from the deck's
        // own stamping.
        EXPECT_EQ(read_track_number(frame.data(), VideoStandard::NTSC), static_cast<std::uint32_t>(10 * i));
    }
}

TEST(DeckTransport, RecordingOnBlankTapeStartsTheTimeCodeAtZero)
{
    TempDir dir;
    std::string path = dir.file("blank.dv");
    {
        // No file exists under this path yet, so there is no recording to take the standard from
        // and the options decide it.
        DeckOptions options = deck_with(path);
        options.standard = VideoStandard::PAL;
        DeckBench bench(options);
        EXPECT_EQ(bench.deck->standard(), VideoStandard::PAL);
        bench.run(0xC2, 0x75, 0);
        for (int i = 0; i < 3; ++i) {
            // Each frame comes in with the same time code number, 777, yet the tape must read 0,
            // 1, 2.
            auto frame = make_frame(VideoStandard::PAL, i, 777);
            bench.bus.send_iso(bench.board, kDvChannel, frame.data(), frame.size());
        }
    }
    std::string error;
    auto tape = TapeFile::open(path, &error);
    ASSERT_TRUE(tape) << error;
    ASSERT_EQ(tape->frame_count(), 3);
    std::vector<std::uint8_t> frame(tape->frame_size());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(tape->read_frame(i, frame.data()));
        EXPECT_EQ(timecode_frame_of(frame.data(), VideoStandard::PAL), i);
        // PAL has twelve tracks to a frame, so the third frame starts at track 24.
        EXPECT_EQ(read_track_number(frame.data(), VideoStandard::PAL), static_cast<std::uint32_t>(12 * i));
    }
}

TEST(DeckTransport, AnEmptyBayRefusesTheTransport)
{
    DeckOptions options;
    options.kind = DeckKind::DeckWithoutTape;
    DeckBench bench(options);
    EXPECT_FALSE(bench.deck->has_tape());
    struct Case {
        std::vector<std::uint8_t> command;
        std::vector<std::uint8_t> response;
    };
    // Without a cassette the deck still answers for its state and its medium. Play, record and the
    // time code query get 0x0A, rejected, and not 0x08, because the deck knows these commands but
    // cannot carry them out now.
    const Case cases[] = {
        {{0x01, 0x20, 0xD0, 0x7F}, {0x0C, 0x20, 0xC1, 0x60}},
        {{0x00, 0x20, 0xC3, 0x75}, {0x0A, 0x20, 0xC3, 0x75}},
        {{0x00, 0x20, 0xC2, 0x7D}, {0x0A, 0x20, 0xC2, 0x7D}},
        {{0x01, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}, {0x0A, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}},
        {{0x01, 0x20, 0xDA, 0x7F, 0x7F}, {0x0C, 0x20, 0xDA, 0x60, 0x7F}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bench.avc(c.command), c.response);
}

TEST(DeckTransport, EjectEmptiesTheBay)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 5)));
    EXPECT_EQ(bench.avc({0x00, 0x20, 0xC1, 0x60}), (std::vector<std::uint8_t>{0x09, 0x20, 0xC1, 0x60}));
    // A command can be answered as accepted before its mode is reached, so the clock moves on
    // before the bay is looked at.
    bench.clock.advance(1'000'000);
    EXPECT_FALSE(bench.deck->has_tape());
    EXPECT_EQ(bench.avc({0x00, 0x20, 0xC3, 0x75}).at(0), 0x0A);
}

TEST(DeckTransport, CameraStreamsItsPictureAndOnlyRecords)
{
    TempDir dir;
    DeckOptions options = deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 3));
    options.kind = DeckKind::Camera;
    DeckBench bench(options);
    EXPECT_EQ(bench.deck->transport(), (TransportState{0xC2, 0x7D}));
    bench.board.frames.clear();
    bench.clock.advance(5 * kNtscPeriod);
    ASSERT_EQ(bench.board.frames.size(), 5u);
    // The picture file has three frames, so the fourth one sent wraps round to index 3 % 3 = 0.
    EXPECT_EQ(marker_of(bench.board.frames[3].data()), 0) << "the picture repeats";

    // A camera refuses play and fast forward although it has a picture file; record is accepted.
    EXPECT_EQ(bench.avc({0x00, 0x20, 0xC3, 0x75}).at(0), 0x0A);
    EXPECT_EQ(bench.avc({0x00, 0x20, 0xC4, 0x75}).at(0), 0x0A);
    EXPECT_EQ(bench.avc({0x00, 0x20, 0xC2, 0x75}).at(0), 0x09);
    bench.clock.advance(1'000'000);
    EXPECT_EQ(bench.deck->transport(), (TransportState{0xC2, 0x75}));
    bench.board.frames.clear();
    bench.clock.advance(2 * kNtscPeriod);
    // The live picture goes on in record as it did in record pause.
    EXPECT_EQ(bench.board.frames.size(), 2u);
}

// The board reads what comes in to its link chip at its next period tick,
// so an answer, still sent at its own time, wakes a real-time clock no
// earlier than that tick: it shares the tick's wake.
TEST(DeckTiming, AnAnswerSharesTheWakeOfTheNextPeriod)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 5)));
    // Two milliseconds end long before the next period, some 33 ms away, so the time of the answer
    // and the time of the wake can be told apart.
    bench.deck->set_response_delay(2'000'000);
    bench.clock.advance_to(frame_period_start(VideoStandard::NTSC, 10));
    const std::size_t before = bench.board.writes.size();
    EXPECT_EQ(bench.write({0x01, 0x20, 0xD0, 0x7F}), Ack::Complete);
    EXPECT_EQ(bench.clock.next_wake(), frame_period_start(VideoStandard::NTSC, 11));
    // One nanosecond short of the delay nothing may have been written; the next one brings the
    // answer.
    bench.clock.advance(2'000'000 - 1);
    EXPECT_EQ(bench.board.writes.size(), before);
    bench.clock.advance(1);
    EXPECT_EQ(bench.board.writes.size(), before + 1) << "answered at its own time";
}

TEST(DeckTiming, ModeChangesTakeTheirTime)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 100)));
    bench.deck->set_mode_change_delay(300'000'000);
    EXPECT_EQ(bench.avc({0x00, 0x20, 0xC3, 0x75}).at(0), 0x09);
    EXPECT_TRUE(bench.deck->mode_changing());
    // On the way to a mode the status is 0x0B, in transition, and names the mode being approached,
    // while transport() still gives the old one.
    EXPECT_EQ(bench.avc({0x01, 0x20, 0xD0, 0x7F}), (std::vector<std::uint8_t>{0x0B, 0x20, 0xC3, 0x75}));
    EXPECT_EQ(bench.deck->transport(), (TransportState{0xC4, 0x60}));
    // The answers above took no model time, so this is the full delay, and the status turns to
    // 0x0C, stable.
    bench.clock.advance(300'000'000);
    EXPECT_FALSE(bench.deck->mode_changing());
    EXPECT_EQ(bench.avc({0x01, 0x20, 0xD0, 0x7F}), (std::vector<std::uint8_t>{0x0C, 0x20, 0xC3, 0x75}));

    // Interim: the final answer comes when the mode is reached.
    bench.deck->set_interim_responses(true);
    // The first answer is now 0x0F, interim, and comes at once, so the 300 ms still lie ahead in
    // full.
    EXPECT_EQ(bench.avc({0x00, 0x20, 0xC3, 0x7D}), (std::vector<std::uint8_t>{0x0F, 0x20, 0xC3, 0x7D}));
    std::size_t before = bench.board.writes.size();
    // 299 ms and then 1 ms more show that the final answer comes exactly when the mode is reached.
    bench.clock.advance(299'000'000);
    EXPECT_EQ(bench.board.writes.size(), before);
    bench.clock.advance(1'000'000);
    ASSERT_EQ(bench.board.writes.size(), before + 1);
    EXPECT_EQ(bench.board.writes.back().data, (std::vector<std::uint8_t>{0x09, 0x20, 0xC3, 0x7D}));
    EXPECT_EQ(bench.deck->transport(), (TransportState{0xC3, 0x7D}));
}

TEST(DeckTiming, BusyCommandRegisterAndSlowResponses)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 10)));
    bench.deck->set_busy_acks(2);
    std::vector<std::uint8_t> poll = {0x01, 0x20, 0xD0, 0x7F};
    // The deck turns away two writes before it takes one, so the third, sent by avc(), gets
    // through.
    EXPECT_EQ(bench.write(poll), Ack::BusyX);
    EXPECT_EQ(bench.write(poll), Ack::BusyX);
    EXPECT_EQ(bench.avc(poll).at(0), 0x0C);

    bench.deck->set_response_delay(50'000'000);
    std::size_t before = bench.board.writes.size();
    EXPECT_EQ(bench.write(poll), Ack::Complete);
    bench.clock.advance(49'000'000);
    EXPECT_EQ(bench.board.writes.size(), before);
    // A board that is busy gets the response again a little later.
    bench.board.busy = 1;
    // This completes the 50 ms. The first try meets the busy board and is not recorded; the second
    // comes within the next millisecond.
    bench.clock.advance(1'000'000);
    EXPECT_EQ(bench.board.writes.size(), before);
    bench.clock.advance(1'000'000);
    EXPECT_EQ(bench.board.writes.size(), before + 1);
}

TEST(DeckTiming, AResetDropsTheResponsesOfTheOldBus)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 10)));
    bench.deck->set_response_delay(10'000'000);
    std::size_t before = bench.board.writes.size();
    EXPECT_EQ(bench.write({0x01, 0x20, 0xD0, 0x7F}), Ack::Complete);
    bench.bus.initiate_reset();
    // Twice the response delay, so the answer is shown to be dropped and not merely late.
    bench.clock.advance(20'000'000);
    EXPECT_EQ(bench.board.writes.size(), before);

    // Pulling the cable and putting it back each bring a reset, and the deck must answer again
    // after the second.
    bench.deck->unplug();
    EXPECT_FALSE(bench.deck->plugged());
    bench.clock.advance(Bus::kResetTime);
    EXPECT_EQ(bench.board.topology.port_peer[0], kNoNode);
    bench.deck->plug();
    bench.clock.advance(Bus::kResetTime);
    EXPECT_TRUE(bench.board.topology.cable_change);
    EXPECT_EQ(bench.avc({0x01, 0x20, 0xD0, 0x7F}).at(0), 0x0C);
}

TEST(DeckAvc, MalformedCommandsAreFaultsAndGetNoAnswer)
{
    TempDir dir;
    DeckBench bench(deck_with(make_tape(dir, "t.dv", VideoStandard::NTSC, 10)));
    std::size_t before = bench.board.writes.size();
    // The writes themselves succeed, so the board sees Complete and then no response. The first
    // command is too short, the second starts with 0x0C, a response code, and the third has a
    // nonzero upper half in its first byte.
    EXPECT_EQ(bench.write({0x01, 0x20}), Ack::Complete);
    EXPECT_EQ(bench.write({0x0C, 0x20, 0xD0, 0x7F}), Ack::Complete);
    EXPECT_EQ(bench.write({0x11, 0x20, 0xD0, 0x7F}), Ack::Complete);
    bench.clock.advance(10'000'000);
    EXPECT_EQ(bench.board.writes.size(), before);
    EXPECT_EQ(bench.faults.count(), 3u);
    EXPECT_TRUE(bench.faults.contains("malformed AV/C command 0C 20 D0"));

    AsyncRequest request;
    request.source = bench.board.id();
    request.destination = static_cast<std::uint16_t>(kLocalBusId | bench.deck_node());
    request.tcode = Tcode::WriteQuadlet;
    request.offset = kFcpCommandAddress;
    // A quadlet write must carry four bytes; with three the bus request itself fails and no
    // command is parsed.
    request.data = {0x01, 0x20, 0xD0};
    EXPECT_EQ(bench.bus.write(request), Ack::DataError);
    // The configuration ROM can only be read, so even a well-formed write there is refused.
    request.offset = kConfigRomBase;
    request.data = {0, 0, 0, 0};
    EXPECT_EQ(bench.bus.write(request), Ack::TypeError);
}

} // namespace
} // namespace sim::test
