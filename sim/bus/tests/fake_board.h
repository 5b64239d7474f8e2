// A stand-in for the board's link on the bus: it keeps what reaches it.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/bus.h"

namespace sim::test {

// Keeps bus traffic in public members for a test to inspect, while `busy` lets the test make
// writes fail first.
class FakeBoard : public BusNode {
public:
    void bus_reset(const BusTopology& t) override
    {
        topology = t;
        ++resets;
    }
    Ack async_write(const AsyncRequest& request) override
    {
        // With busy at 2, two writes get BusyX and leave no entry; the third is stored.
        if (busy > 0) {
            --busy;
            return Ack::BusyX;
        }
        writes.push_back(request);
        return Ack::Complete;
    }
    Ack async_read(const AsyncRequest&, ReadResponse& response) override
    {
        response.rcode = Rcode::AddressError;
        return Ack::Pending;
    }
    void iso_receive(unsigned channel, const std::uint8_t* data, std::size_t size) override
    {
        // Pushed together with the frame, so channels[i] belongs to frames[i].
        channels.push_back(channel);
        frames.emplace_back(data, data + size);
    }

    // Computed from the last reset's topology, so an id kept across a reset may be stale.
    std::uint16_t id() const { return static_cast<std::uint16_t>(kLocalBusId | topology.node); }

    BusTopology topology;
    int resets = 0;
    unsigned busy = 0; // refuse this many writes
    std::vector<AsyncRequest> writes;
    std::vector<unsigned> channels;
    std::vector<std::vector<std::uint8_t>> frames;
};

} // namespace sim::test
