// The IEEE 1394 bus between the board's link chip and the DV camcorder or deck
// on its cable, and that device itself.
//
// The bus carries three kinds of traffic: asynchronous requests (a write or a
// quadlet read addressed to one node, answered by an acknowledge), isochronous
// DV frames (one whole frame per call, on a channel, to every other node), and
// bus resets, after which every node learns its node number. Nodes are plain
// objects behind BusNode. Lock order: the board's link chip may call the bus
// while it holds its own lock (from a register access); the bus holds none of
// its locks while it calls a node, except that node's place, so that a node
// leaving the bus waits for a call in flight; a call the bus makes into a
// node never calls the bus again, and the deck calls the bus only with its
// own lock let go.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/clock.h"
#include "sim/device_timer.h"
#include "sim/fault_log.h"
#include "sim/tape.h"

namespace sim {

// Node ids on the wire: bus id 0x3FF (the local bus) in bits 15-6, the node number in bits 5-0.
constexpr std::uint16_t kLocalBusId = 0xFFC0;
constexpr std::uint8_t kNoNode = 63;

// Addresses in the nodes' CSR space.
constexpr std::uint64_t kConfigRomBase = 0xFFFFF0000400;
constexpr std::uint64_t kFcpCommandAddress = 0xFFFFF0000B00;
constexpr std::uint64_t kFcpResponseAddress = 0xFFFFF0000D00;
constexpr std::size_t kMaxFcpFrame = 512;

// Isochronous channel of a DV stream (the broadcast channel of IEC 61883).
constexpr unsigned kDvChannel = 63;

// Frame period n of a DV stream begins at this time of the model's clock
// (29.97 periods per second for NTSC, 25 for PAL, from time 0).
constexpr SimTime frame_period_start(VideoStandard standard, std::int64_t n)
{
    return standard == VideoStandard::NTSC ? (n * 100'100'000 + 2) / 3 : n * 40'000'000;
}

// The period that holds time t.
constexpr std::int64_t frame_period_at(VideoStandard standard, SimTime t)
{
    return standard == VideoStandard::NTSC ? t * 3 / 100'100'000 : t / 40'000'000;
}

enum class Tcode : std::uint8_t {
    WriteQuadlet = 0,
    WriteBlock = 1,
    WriteResponse = 2,
    ReadQuadlet = 4,
    ReadQuadletResponse = 6,
};

// Acknowledge codes; Missing is what a sender sees when no node answers.
enum class Ack : std::uint8_t {
    Missing = 0,
    Complete = 1,
    Pending = 2,
    BusyX = 4,
    DataError = 13,
    TypeError = 14,
};

enum class Rcode : std::uint8_t { Complete = 0, TypeError = 6, AddressError = 7 };

struct AsyncRequest {
    std::uint16_t source = 0;
    std::uint16_t destination = 0;
    std::uint8_t label = 0;
    Tcode tcode = Tcode::WriteQuadlet;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> data; // a write's payload, first byte first on the wire
};

struct ReadResponse {
    Rcode rcode = Rcode::Complete;
    std::uint32_t quadlet = 0;
};

// What a node learns when a bus reset ends.
struct BusTopology {
    unsigned generation = 0;
    std::uint8_t node = kNoNode;  // this node's number
    std::uint8_t highest = 0;     // the highest node number: the root's
    bool root_holdoff = false;    // this node's PHY keeps the root at the next reset
    // The node at the far end of the board's ports 1 and 2 (kNoNode: no cable).
    std::array<std::uint8_t, 2> port_peer{kNoNode, kNoNode};
    bool cable_change = false;    // a plug or unplug reset the bus, not a node
};

class BusNode {
public:
    virtual ~BusNode() = default;
    virtual void bus_reset(const BusTopology& topology) = 0;
    // A write request for this node; the acknowledge goes back to the sender.
    virtual Ack async_write(const AsyncRequest& request) = 0;
    // A quadlet read, answered at once: the model does not split the transaction.
    virtual Ack async_read(const AsyncRequest& request, ReadResponse& response) = 0;
    virtual void iso_receive(unsigned channel, const std::uint8_t* data, std::size_t size) = 0;
};

class Bus {
public:
    // A reset takes this long from its cause to the end of self-identification.
    static constexpr SimTime kResetTime = 200'000;

    Bus(Clock& clock, FaultLog& faults);
    ~Bus();
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    Clock& clock() { return clock_; }
    FaultLog& faults() { return faults_; }

    // The board's link chip: the node whose ports 1 and 2 take the cables.
    // Its PHY holds the root at power-up, as the board's PHY is set to.
    void attach_board(BusNode& board);
    void detach_board(BusNode& board);
    // A device's cable in or out of a board port (1 or 2); both reset the bus.
    // False (a fault) for a port that does not exist or has a cable already.
    bool plug(BusNode& device, int port);
    void unplug(BusNode& device);
    bool port_attached(int port) const;

    // A node asks for a bus reset; resets asked for before it ends are one.
    void initiate_reset();
    // PHY configuration packet with the force-root bit: the node with that
    // number holds the root at the next reset, every other node lets it go.
    void force_root(std::uint8_t node);
    // A node's own PHY register write of its root hold-off. When several
    // nodes hold the root, the one that took it last wins the next reset.
    void set_root_holdoff(const BusNode& node, bool on);

    // Routed by destination node number; Ack::Missing when nobody has it.
    Ack write(const AsyncRequest& request);
    Ack read(const AsyncRequest& request, ReadResponse& response);
    void send_iso(const BusNode& from, unsigned channel, const std::uint8_t* data, std::size_t size);

private:
    // A node's place on the bus. Calls into the node hold `use`, so that a
    // node leaving the bus waits for a call in flight.
    struct Slot {
        std::mutex use;
        BusNode* node = nullptr;
        int port = 0;            // 0 for the board
        unsigned root_holdoff = 0; // 0 none; else the order in which nodes took it
        std::uint8_t number = kNoNode;
    };

    void finish_reset();
    std::shared_ptr<Slot> slot_of(const BusNode& node) const;
    std::shared_ptr<Slot> slot_by_number(std::uint16_t node_id) const;
    void detach(const BusNode& node, bool cable);

    Clock& clock_;
    FaultLog& faults_;
    mutable std::mutex mutex_;
    std::shared_ptr<Slot> board_;
    std::vector<std::shared_ptr<Slot>> devices_;
    unsigned generation_ = 0;
    unsigned holdoffs_ = 0;
    bool reset_pending_ = false;
    bool cable_changed_ = false;
    DeviceTimer timer_;
};

// What sits on the cable.
enum class DeckKind {
    Deck,            // a deck with its tape loaded and stopped at the beginning
    Camera,          // a camcorder in camera mode: it streams its live picture
    NoDevice,        // nothing on the cable (the deck is made unplugged; plug() brings it)
    DeckWithoutTape, // a deck whose cassette bay is empty
};

struct DeckOptions {
    DeckKind kind = DeckKind::Deck;
    // The tape in the deck (a missing file is a blank cassette of `standard`);
    // for a camera, the picture it sees, repeated.
    std::string tape_path;
    VideoStandard standard = VideoStandard::NTSC; // when there is no tape file to tell
    int port = 1;                                 // board port of the cable
    // Frames of tape; 0: the tape ends where its recording ends, and a
    // recording there lengthens it.
    std::int64_t tape_length = 0;

    // From a command's arrival to the response written back.
    SimTime response_delay = 2'000'000;
    // From an accepted transport command to the transport being in its new
    // mode; the transport state meanwhile answers IN TRANSITION.
    SimTime mode_change_delay = 200'000'000;
    // Transport commands get INTERIM at once and ACCEPTED when the mode is reached.
    bool interim_responses = false;
    // The FCP command register answers busy to the next N writes.
    unsigned busy_acks = 0;
    // Frames of tape that winding passes per frame period.
    int wind_speed = 30;

    // Configuration ROM: the quadlet at 0x40C (node vendor id and chip id
    // high byte, which the driver matches) and the model code in the top byte
    // of the quadlet at 0x410. The vendor id is also the AV/C company id.
    std::uint32_t guid_hi = 0x4B4F5641;
    std::uint8_t model_code = 1;
};

// Transport mode and state as the AV/C TRANSPORT STATE status reports them:
// the mode's opcode (LOAD MEDIUM 0xC1, RECORD 0xC2, PLAY 0xC3, WIND 0xC4) and
// the state's operand.
struct TransportState {
    std::uint8_t opcode = 0xC4;
    std::uint8_t operand = 0x60;
    bool operator==(const TransportState&) const = default;
};

// A DV deck (or camcorder) with one AV/C unit holding a tape recorder
// subunit. It plugs itself into the bus at construction (unless kind is
// NoDevice) and unplugs at destruction.
class DvDeck {
public:
    DvDeck(Bus& bus, DeckOptions options);
    ~DvDeck();
    DvDeck(const DvDeck&) = delete;
    DvDeck& operator=(const DvDeck&) = delete;

    void plug();
    void unplug();
    bool plugged() const;

    // Settings that tests change while the deck runs.
    void set_busy_acks(unsigned count);
    void set_response_delay(SimTime delay);
    void set_mode_change_delay(SimTime delay);
    void set_interim_responses(bool on);

    // What the deck's own panel shows.
    TransportState transport() const;
    bool mode_changing() const;
    std::int64_t position() const; // the tape frame under the heads
    bool has_tape() const;
    VideoStandard standard() const;
    // Frames the deck has put on the cable, and recorded from it, since it was made.
    std::int64_t frames_sent() const;
    std::int64_t frames_recorded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace sim
