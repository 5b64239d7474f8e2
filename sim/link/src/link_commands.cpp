// The link chip's command words (register 0x104), its asynchronous requests
// and its node on the 1394 bus.
//
// Command words:
//   0x0100         PHY access: 0x102 bit 8 rises when done (at once)
//   0x0200         link start: the receive token 0xF1; after 0x6400 instead
//                  the armed PHY register write, answered by the token 5
//   0x0400         end the receive in progress
//   0x1100         reset the bus
//   0x2100 + node  PHY configuration packet: that node holds the root
//   0x2200 + gap   PHY configuration packet: gap count (no effect here)
//   0x3000, 0x3100 quadlet and block write request: the data words follow at 0x10A
//   0x3300         quadlet read request, sent at once
//   0x5000         open a receive on the oldest packet, or close it
//   0x6200         cancel the transmit being prepared
//   0x6311, 0x6321 re-arm the isochronous contexts (no effect: the paths
//                  follow page-1 0x13C alone)
//   0x6400         arm a PHY register write (0x130 address, 0x132 data)
//   0x6500         flush the PHY configuration (no effect here)
// Any other word is a fault.
//
// The PHY register write that 0x6400 arms is the one the bus-reset
// compatibility sequence makes; the model takes it as setting the board's
// root hold-off, which is what that sequence waits to see in 0x12A.
#include "link_impl.h"

namespace sim {

using namespace link_reg;
using namespace link;

namespace {

// Tokens with which the chip reports its own read transaction: the request
// acknowledged pending, then the run that says the response has come in.
constexpr std::uint8_t kTokenRequestPending = 0x61;
constexpr std::uint8_t kTokensResponse[] = {0x81, 0x21, 0xF1, 0xA1};
constexpr std::uint8_t kTokenLinkStarted = 0xF1;
constexpr std::uint8_t kTokenPhyWritten = 5;

} // namespace

void LinkChip::Impl::command(std::uint16_t word)
{
    switch (word) {
    case 0x0100:
        phy_done = true;
        return;
    case 0x0200:
        if (phy_write_armed) {
            phy_write_armed = false;
            phy_done = false;
            topology.root_holdoff = true;
            bus.set_root_holdoff(*this, true);
            async.push_token(kTokenPhyWritten);
        } else {
            async.push_token(kTokenLinkStarted);
        }
        return;
    case 0x0400:
        async.end();
        return;
    case 0x1100:
        bus.initiate_reset();
        return;
    case 0x3000:
        transmit_write(Tcode::WriteQuadlet);
        return;
    case 0x3100:
        transmit_write(Tcode::WriteBlock);
        return;
    case 0x3300:
        send_read();
        return;
    case 0x5000:
        async.open_or_close();
        return;
    case 0x6200:
        async.cancel();
        return;
    case 0x6311:
    case 0x6321:
    case 0x6500:
        return;
    case 0x6400:
        phy_write_armed = true;
        return;
    default:
        break;
    }
    if ((word & 0xFFC0) == 0x2100) {
        std::uint8_t node = word & 0x3F;
        topology.root_holdoff = node == topology.node;
        bus.force_root(node);
        return;
    }
    if ((word & 0xFFC0) == 0x2200)
        return;
    faults.report("link: unknown command word 0x%04X", word);
}

std::uint16_t LinkChip::Impl::async_status() const
{
    std::uint16_t status = 0;
    if (async.preparing())
        status |= kStatusWordReady | kStatusPreparing;
    if (async.word_ready())
        status |= kStatusWordReady;
    if (async.token_waiting())
        status |= kStatusToken;
    if (phy_done)
        status |= kStatusPhyDone;
    return status;
}

void LinkChip::Impl::transmit_write(Tcode tcode)
{
    unsigned code = (page0[kLabelCode / 2] >> 4) & 0xF;
    std::uint16_t length = page0[kLength / 2];
    if (code != static_cast<unsigned>(tcode)) {
        faults.report("link: write request with transaction code %u in 0x116", code);
        return;
    }
    if (tcode == Tcode::WriteQuadlet ? length != 4 : (length == 0 || length > kMaxFcpFrame)) {
        faults.report("link: write request of %u bytes", length);
        return;
    }
    if (async.preparing())
        faults.report("link: write request while another waits for its data; the first is dropped");
    prepared = tcode;
    async.prepare(length);
}

namespace {

std::uint64_t request_offset(const std::array<std::uint16_t, LinkChip::kWindowSize / 2>& page0)
{
    return std::uint64_t{page0[kOffsetHigh / 2]} << 32 | std::uint64_t{page0[kOffsetMiddle / 2]} << 16 |
           page0[kOffsetLow / 2];
}

} // namespace

bool LinkChip::Impl::to_self(const AsyncRequest& request) const
{
    // The chip does not hear its own packets: nobody acknowledges them.
    return request.destination == own_id();
}

void LinkChip::Impl::send_write()
{
    // The chip puts its own node id in the source field, whatever 0x11C holds.
    AsyncRequest request;
    request.source = own_id();
    request.destination = page0[kDestination / 2];
    request.label = (page0[kLabelCode / 2] >> 8) & 0x3F;
    request.tcode = prepared;
    request.offset = request_offset(page0);
    request.data = async.take_payload();
    Ack ack = to_self(request) ? Ack::Missing : bus.write(request);
    std::uint16_t code = static_cast<std::uint16_t>(request.label << 10 | static_cast<unsigned>(prepared) << 4);
    if (ack == Ack::Missing)
        post_event({kEventNoAck, 0, code, request.destination, 0});
    else
        post_event({kEventAck, static_cast<std::uint16_t>(static_cast<unsigned>(ack) << 4), code,
                    request.destination, 0});
}

void LinkChip::Impl::send_read()
{
    unsigned code = (page0[kLabelCode / 2] >> 4) & 0xF;
    if (code != static_cast<unsigned>(Tcode::ReadQuadlet)) {
        faults.report("link: read request with transaction code %u in 0x116", code);
        return;
    }
    AsyncRequest request;
    request.source = own_id();
    request.destination = page0[kDestination / 2];
    request.label = (page0[kLabelCode / 2] >> 8) & 0x3F;
    request.tcode = Tcode::ReadQuadlet;
    request.offset = request_offset(page0);
    ReadResponse response;
    Ack ack = to_self(request) ? Ack::Missing : bus.read(request, response);
    // Without an acknowledge no token comes: the requester's wait runs out.
    if (ack != Ack::Complete && ack != Ack::Pending)
        return;
    async.push_token(kTokenRequestPending);
    for (auto token : kTokensResponse)
        async.push_token(token);
    link::ReceivedPacket packet;
    packet.tcode = Tcode::ReadQuadletResponse;
    packet.label = request.label;
    packet.source = request.destination;
    packet.rcode = response.rcode;
    std::uint32_t q = response.rcode == Rcode::Complete ? response.quadlet : 0;
    packet.data = {static_cast<std::uint8_t>(q >> 24), static_cast<std::uint8_t>(q >> 16),
                   static_cast<std::uint8_t>(q >> 8), static_cast<std::uint8_t>(q)};
    async.queue_response(std::move(packet));
}

void LinkChip::Impl::post_event(const link::EventRecord& record)
{
    if (!events.post(record))
        faults.report("link: event queue full, event %u lost", record[0]);
    line_changed();
}

void LinkChip::Impl::bus_reset(const BusTopology& next)
{
    std::lock_guard lock(mutex);
    topology = next;
    async.drop_unread();
    if (next.cable_change)
        post_event({kEventBusReset, 0, 0, 0, 0});
    post_event({kEventResetDone, own_id(), next.highest, static_cast<std::uint16_t>(next.generation), 0});
}

Ack LinkChip::Impl::async_write(const AsyncRequest& request)
{
    std::lock_guard lock(mutex);
    // Only the FCP response register takes writes; the chip gives a type
    // error for the rest of its address space.
    if (request.offset != kFcpResponseAddress ||
        (request.tcode != Tcode::WriteQuadlet && request.tcode != Tcode::WriteBlock))
        return Ack::TypeError;
    std::size_t size = request.data.size();
    if (request.tcode == Tcode::WriteQuadlet ? size != 4 : (size == 0 || size > kMaxFcpFrame)) {
        faults.report("link: malformed FCP response of %zu bytes from node 0x%04X", size, request.source);
        return Ack::DataError;
    }
    link::ReceivedPacket packet;
    packet.tcode = request.tcode;
    packet.label = request.label;
    packet.source = request.source;
    packet.data = request.data;
    if (!async.queue(std::move(packet)))
        return Ack::BusyX;
    post_event({kEventPacket, request.source,
                static_cast<std::uint16_t>(request.label << 10 | static_cast<unsigned>(request.tcode) << 4),
                static_cast<std::uint16_t>(size), 0});
    return Ack::Complete;
}

Ack LinkChip::Impl::async_read(const AsyncRequest&, ReadResponse& response)
{
    // Nothing of the board's CSR space is readable from the bus.
    response.rcode = Rcode::AddressError;
    return Ack::Pending;
}

void LinkChip::Impl::iso_receive(unsigned channel, const std::uint8_t* data, std::size_t size)
{
    std::lock_guard lock(mutex);
    if (!receive_on() || channel != (page1[kHighestNode / 2] & 0x3Fu))
        return;
    if (size != frame_size()) {
        faults.report("link: %zu-byte frame received while set for %zu-byte frames", size, frame_size());
        return;
    }
    iso.arrive(data, size);
}

} // namespace sim
