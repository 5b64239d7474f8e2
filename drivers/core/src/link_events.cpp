// Link events: collected from the work area's event ring (where the register
// program's control blocks put them) and from the link chip's own queue, and
// processed in order: bus resets, node changes, acknowledges and packets.
#include "context.h"
#include "registers.h"

namespace kovadrv {

namespace {

constexpr std::uint32_t kEventRingEnd = KOVA_WORK_EVENT_RING + KOVA_EVENT_RING_SLOTS * KOVA_EVENT_SLOT_BYTES;
// Limits one call to eight records, so a chip that keeps delivering events cannot hold the
// routine.
constexpr int kLinkQueueRecords = 8;
constexpr std::uint32_t kResetWait = 30;
constexpr std::uint32_t kDiscoveryDelay = 5;
// The compatibility sequence repeats at most twice; its waits on the chip are
// bounded so that a chip that never answers cannot hang the routine.
constexpr int kCompatRounds = 2;
constexpr int kCompatPolls = 10000;
constexpr int kCompatDelayReads = 1500;
constexpr std::uint8_t kTokenPhyWritten = 5;

bool accepted_code(std::uint16_t code)
{
    switch (code) {
    case 1: case 5: case 6: case 7: case 20: case 33: case 36: case 129: case 147: case 161:
        return true;
    default:
        return false;
    }
}

} // namespace

// Filtering before the queue keeps unhandled codes from taking up its 64 places. When the queue is
// full the record is dropped and counted there.
void DriverContext::offer(const EventRecord& record)
{
    if (accepted_code(record[0]))
        events.push(record);
}

// Takes the records between the last read position and the end of the slot the engine names,
// queues the accepted ones and publishes the new position. It does nothing more than that: the
// records are acted on later by process_events.
void DriverContext::collect_work_events()
{
    // The engine's event slot comes from shared memory: outside the ring it
    // names nothing, and nothing is collected.
    const std::uint32_t slot = get(*reinterpret_cast<std::uint32_t*>(work() + KOVA_WORK_EVENT_SLOT));
    if (slot >= KOVA_EVENT_RING_SLOTS)
        return;
    // The end is the start of the slot after the engine's, so the engine's own slot is included.
    // For the last slot the modulo gives 0 and the end is the ring's start, which matches the wrap
    // in the loop.
    const std::uint32_t end = KOVA_WORK_EVENT_RING + ((slot + 1) % KOVA_EVENT_RING_SLOTS) * KOVA_EVENT_SLOT_BYTES;
    std::uint32_t position = event_position;
    // The loop ends only by hitting end exactly. The position must therefore stay on a record
    // boundary, and a slot must be a whole number of records.
    while (position != end) {
        EventRecord record;
        bool any = false;
        for (std::size_t i = 0; i < record.size(); ++i) {
            record[i] = get(*reinterpret_cast<std::uint16_t*>(work() + position + 2 * i));
            any = any || record[i] != 0;
        }
        // An all-zero record is an empty place: it is stepped over without being offered.
        if (any)
            offer(record);
        position += KOVA_EVENT_RECORD_BYTES;
        if (position == kEventRingEnd)
            position = KOVA_WORK_EVENT_RING;
    }
    event_position = position;
    put(status().eventReadPosition, position);
}

// Must run between take_gate and give_gate, as its callers here do. Reading stops at the first
// all-zero record or after eight.
void DriverContext::collect_link_events()
{
    std::uint32_t words = 0;
    for (int n = 0; n < kLinkQueueRecords; ++n) {
        EventRecord record;
        bool any = false;
        for (auto& word : record) {
            word = link_value(link::kEventRead);
            any = any || word != 0;
        }
        words += record.size();
        if (!any)
            break;
        offer(record);
    }
    // Each word read is paid back with one advance write, the empty closing record's words
    // included: two events and an empty record make 15 writes.
    for (std::uint32_t i = 0; i < words; ++i)
        link_write(link::kEventAdvance, 0);
}

void DriverContext::bus_event_tail()
{
    auto& s = status();
    put(s.deviceStatus, KOVA_DEVICE_SEARCHING);
    put(s.timecodeValue, -1);
    // Only a transaction still pending becomes aborted. The exchange is atomic, so a state that
    // the other side has changed in the meantime is left as it is.
    std::uint32_t pending = KOVA_TRANSACTION_PENDING;
    KovaShared(s.transactionState).compare_exchange_strong(pending, KOVA_TRANSACTION_ABORTED);
}

// Prefers the device on the requested port, then the one on the other port, then this node itself,
// which the interrupt routine counts as not connected. With candidates of none and 2, asking for
// port 1 targets node 2. The requested port is remembered even so, and the next bus reset selects
// by it again.
void DriverContext::select_target(int p)
{
    const std::uint8_t mine = candidate[p == 1 ? 0 : 1];
    const std::uint8_t other = candidate[p == 1 ? 1 : 0];
    target = mine != kNoNode ? mine : other != kNoNode ? other : own_node;
    port = p;
}

void DriverContext::process_events()
{
    EventRecord record;
    // Handlers collect more link events while this loop runs. Those join the end of the queue and
    // are processed in the same call, oldest first.
    while (events.pop(record)) {
        switch (record[0]) {
        case 1:
        case 7:
            take_gate();
            // Events still in the chip are taken before the bus reset is commanded, so that they
            // keep their place in the queue.
            collect_link_events();
            link_write(link::kCommand, link::kCmdBusReset);
            link_state = LinkState::ResetWait;
            give_gate();
            no_tape_wait = 0;
            connection_wait = 0;
            target = kNoNode;
            candidate = {kNoNode, kNoNode};
            discovery_start = 0;
            // The interrupt routine counts this down once a run and returns the state to Idle at
            // zero, unless a bus reset event gets there first.
            reset_wait = kResetWait;
            bus_event_tail();
            break;
        case 20:
        case 6:
            // Our own node as target means no device, but differs from kNoNode: the interrupt
            // routine answers kNoNode with a new bus reset when a port is attached, and that is
            // not wanted here.
            target = own_node;
            if (record[0] == 20)
                link_state = LinkState::Idle;
            else
                KovaShared(status().deviceChangeCounter).fetch_add(1);
            no_tape_wait = 0;
            connection_wait = 0;
            discovery_start = 0;
            candidate = {kNoNode, kNoNode};
            bus_event_tail();
            break;
        case 5:
            bus_reset_done();
            break;
        default: {
            // While a bus reset is awaited, acknowledges and packets belong to the bus as it was
            // before, so they are dropped.
            if (link_state != LinkState::Idle && link_state != LinkState::InFlight)
                break;
            int r = 0;
            if (record[0] == 129)
                r = transmit_acknowledged((record[1] >> 4) & 0xF);
            else if (record[0] == 147)
                r = retry_command(false);
            else if (record[0] == 161)
                r = packet_received(record);
            // Results 1 to 3 end the exchange and keep the device. Result 6 gives up the target as
            // well, which leads the interrupt routine to start a bus reset if a port is attached.
            // Other results leave the state unchanged.
            if (r == 1 || r == 2 || r == 3)
                link_state = LinkState::Idle;
            else if (r == 6) {
                target = kNoNode;
                link_state = LinkState::Idle;
            }
            break;
        }
        }
    }
}

// Rebuilds the view of the bus after a reset: clears old data, reads the node numbers, picks the
// target, then either forces one more bus reset and ends early or arms discovery and the receive
// path. The gate is held from the first chip access to the end.
void DriverContext::bus_reset_done()
{
    // Each use must be followed by a return, since this already gives the gate back and the normal
    // end would do so again.
    auto end_early = [this] {
        target = own_node;
        no_tape_wait = 0;
        connection_wait = 0;
        discovery_start = 0;
        give_gate();
    };

    bus_event_tail();
    link_state = LinkState::Idle;

    take_gate();
    collect_link_events();
    receive_flush();
    own_node = link_value(link::kOwnNode) & 0x3F;
    // The highest node is in bits 13 to 8, so a register value of 0x0200 gives node 2.
    highest_node = (link_value(link::kHighestNode) >> 8) & 0x3F;
    candidate = {kNoNode, kNoNode};
    target = own_node;
    const std::uint8_t attached = link_value(link::kAttachedNode) & 0x3F;
    if (attached != kNoNode) {
        const std::uint16_t port1 = link_value(link::kPort1);
        const bool on1 = port1 & link::kPortAttached;
        const bool on2 = link_value(link::kPort2) & link::kPortAttached;
        if (on1 && on2) {
            // With both ports attached, one neighbour is node 0 and the other is the attached
            // node, or the highest node if the attached one is 0. For device 2 the candidates are
            // 0 and 2 when the assignment bit is set, and 2 and 0 when it is clear.
            const std::uint8_t device = attached != 0 ? attached : highest_node;
            if (port1 & link::kPortAssignment)
                candidate = {0, device};
            else
                candidate = {device, 0};
        } else if (on1) {
            candidate[0] = attached;
        } else if (on2) {
            candidate[1] = attached;
        }
        // Selects with the remembered port, so the user's channel choice survives a bus reset.
        select_target(port);
    }

    const bool pal = standard == KOVA_STANDARD_PAL;
    no_tape_wait = pal ? 25 : 30;
    // Counted in interrupt runs, and only while no discovery is under way. Until it reaches zero
    // the device is reported as not connected.
    connection_wait = pal ? 30 : 40;

    const std::uint8_t h = link_value(link::kAttachedNode) & 0x3F;
    const bool root_holdoff = link_value(link::kPhyStatus) & link::kRootHoldoff;

    if (compat_flag) {
        if (!root_holdoff) {
            for (int round = 0; round < kCompatRounds; ++round) {
                link_write(link::kCommand, link::kCmdPhyAccess);
                for (int i = 0; i < kCompatPolls; ++i)
                    if (link_value(link::kAsyncStatus) & link::kStatusPhyDone)
                        break;
                // The reads themselves are the delay; their values are not used.
                for (int i = 0; i < kCompatDelayReads; ++i)
                    link_value(link::kControl);
                link_write(link::kCommand, link::kCmdPhyWrite);
                link_write(link::kPage, 0);
                link_write(link::kHighestNode, 1);
                link_write(link::kAttachedNode, 0);
                link_write(link::kCommand, link::kCmdLinkStart);
                for (int i = 0; i < kCompatPolls; ++i)
                    if ((link_value(link::kAsyncStatus) & link::kStatusToken) &&
                        (link_value(link::kToken) & 0xFF) == kTokenPhyWritten)
                        break;
                // Once root holdoff shows, the bus reset that puts it to use is issued and the
                // second round is skipped.
                if (link_value(link::kPhyStatus) & link::kRootHoldoff) {
                    link_write(link::kCommand, link::kCmdGapCount);
                    link_write(link::kCommand, link::kCmdBusReset);
                    break;
                }
            }
            compat_state = 2;
            end_early();
            return;
        }
        // Lets every other bus reset through: state 2 or 4 forces another reset and becomes 3, and
        // the reset that follows finds 3, becomes 4 and goes on. Without the alternation each
        // reset would cause the next without end.
        if (compat_state == 2 || compat_state == 4) {
            link_write(link::kCommand, link::kCmdGapCount);
            link_write(link::kCommand, link::kCmdBusReset);
            compat_state = 3;
            end_early();
            return;
        }
        compat_state = 4;
    } else {
        if (root_holdoff && target != own_node && h != kNoNode) {
            // The node number is added into the command word. The root choice takes effect at a
            // bus reset, so it must be written before the one commanded below.
            link_write(link::kCommand, static_cast<std::uint16_t>(link::kCmdForceRoot + h));
            link_write(link::kCommand, link::kCmdFlushPhy);
            link_write(link::kCommand, link::kCmdBusReset);
            end_early();
            return;
        }
        discovery_start = kDiscoveryDelay;
    }

    if (rx_on) {
        const std::uint16_t control = link_value(link::kControl);
        // Pulses the two bits on and then off while keeping the rest of the register as read,
        // before reception is rearmed and the receive path opened again.
        link_write(link::kControl, control | 0x0300);
        link_write(link::kControl, control & ~0x0300);
        link_write(link::kCommand, link::kCmdRearmIso);
        receive_path(true);
    }
    give_gate();
    // Set only when the handling ran to its end. interrupt_body clears it at the start of each run
    // and passes it through frame_step to the mailbox.
    reset_handled = true;
}

} // namespace kovadrv
