// The DV deck as a node on the bus: its configuration ROM, its FCP command
// register, its isochronous stream in and out, and the timing of all three
// (frame periods, response delay, mode-change delay).
#include <filesystem>

#include "avc_unit.h"
#include "config_rom.h"
#include "sim/bus.h"
#include "sim/bytes.h"
#include "tape_transport.h"

namespace sim {

namespace {

// A response the board's link refuses (busy) is written again this much
// later, at most this many times, as a device's link retries.
constexpr SimTime kResponseRetryDelay = 1'000'000;
constexpr unsigned kResponseRetries = 3;

std::unique_ptr<TapeFile> load_tape(const DeckOptions& options, FaultLog& faults)
{
    if (options.kind == DeckKind::DeckWithoutTape)
        return nullptr;
    if (options.tape_path.empty()) {
        faults.report("deck: no tape file given; the deck has no %s",
                      options.kind == DeckKind::Camera ? "picture" : "cassette");
        return nullptr;
    }
    std::string error;
    std::unique_ptr<TapeFile> tape;
    // A tape file that does not exist yet is a blank cassette.
    if (options.kind != DeckKind::Camera && !std::filesystem::exists(options.tape_path))
        tape = TapeFile::create(options.tape_path, options.standard, &error);
    else
        tape = TapeFile::open(options.tape_path, &error);
    if (!tape) {
        faults.report("deck: %s; the deck has no cassette", error.c_str());
    } else if (tape->standard() != options.standard) {
        auto name = [](VideoStandard s) { return s == VideoStandard::NTSC ? "NTSC" : "PAL"; };
        faults.report("deck: tape %s is %s and the board %s: the deck gives its time code, but no picture "
                      "reaches the board",
                      options.tape_path.c_str(), name(tape->standard()), name(options.standard));
    }
    return tape;
}

} // namespace

struct DvDeck::Impl final : BusNode {
    Impl(Bus& bus_, DeckOptions options_);
    ~Impl() override;

    void bus_reset(const BusTopology& topology) override;
    Ack async_write(const AsyncRequest& request) override;
    Ack async_read(const AsyncRequest& request, ReadResponse& response) override;
    void iso_receive(unsigned channel, const std::uint8_t* data, std::size_t size) override;

    // The caller holds the lock.
    void schedule_tick();
    void start_change(std::uint16_t requester);
    void queue_response(std::vector<std::uint8_t> response, std::uint16_t to, SimTime at, unsigned retries);

    void tick();
    void finish_change();
    void send_response(const std::vector<std::uint8_t>& response, std::uint16_t to, unsigned generation,
                       unsigned retries);

    Bus& bus;
    FaultLog& faults;
    DeckOptions options;
    mutable std::mutex mutex;
    deck::ConfigRom rom;
    std::unique_ptr<deck::TapeTransport> transport;
    std::unique_ptr<deck::AvcUnit> avc;

    bool plugged = false;
    BusTopology topology;
    std::uint8_t next_label = 0;
    std::uint16_t change_requester = 0;
    std::uint64_t change_timer = 0;
    bool change_scheduled = false;
    std::int64_t tick_index = 0;
    std::int64_t sent = 0;
    // The frame on its way to the bus, sent outside the lock; kept between
    // ticks (the clock's thread alone runs them) so that no frame-sized
    // buffer is allocated and cleared every period.
    std::vector<std::uint8_t> outgoing;
    DeviceTimer timer;
};

DvDeck::Impl::Impl(Bus& bus_, DeckOptions options_)
    : bus(bus_), faults(bus_.faults()), options(std::move(options_)), rom(options.guid_hi, options.model_code),
      timer(bus_.clock())
{
    transport = std::make_unique<deck::TapeTransport>(options.kind, load_tape(options, faults), options.standard,
                                                      options.tape_length, options.wind_speed, faults);
    avc = std::make_unique<deck::AvcUnit>(*transport, options.guid_hi >> 8);
    std::lock_guard lock(mutex);
    schedule_tick();
}

DvDeck::Impl::~Impl()
{
    timer.stop();
    bus.unplug(*this);
}

void DvDeck::Impl::schedule_tick()
{
    // The deck sends in the middle of each frame period, so that its frames
    // never meet the link chip's period ticks at the same instant. A frame
    // shows at the link chip only from its next tick, so sending it shares
    // that tick's wake of the clock instead of waking it mid-period.
    VideoStandard standard = transport->standard();
    auto middle = [standard](std::int64_t n) {
        SimTime start = frame_period_start(standard, n);
        return start + (frame_period_start(standard, n + 1) - start) / 2;
    };
    if (tick_index == 0)
        tick_index = frame_period_at(standard, timer.now());
    while (middle(tick_index) <= timer.now())
        ++tick_index;
    timer.at_by(middle(tick_index), frame_period_start(standard, tick_index + 1), [this] { tick(); });
}

void DvDeck::Impl::tick()
{
    bool sending = false;
    {
        std::lock_guard lock(mutex);
        const auto* out = transport->period();
        if (out && plugged) {
            copy_bytes(outgoing, out->data(), out->size());
            sending = !outgoing.empty();
            ++sent;
        }
        ++tick_index;
        schedule_tick();
    }
    if (sending)
        bus.send_iso(*this, kDvChannel, outgoing.data(), outgoing.size());
}

void DvDeck::Impl::bus_reset(const BusTopology& next)
{
    std::lock_guard lock(mutex);
    topology = next;
}

Ack DvDeck::Impl::async_write(const AsyncRequest& request)
{
    std::lock_guard lock(mutex);
    if (request.offset != kFcpCommandAddress)
        return Ack::TypeError;
    if (options.busy_acks > 0) {
        --options.busy_acks;
        return Ack::BusyX;
    }
    const auto& frame = request.data;
    bool sized = request.tcode == Tcode::WriteQuadlet ? frame.size() == 4
               : request.tcode == Tcode::WriteBlock  ? !frame.empty() && frame.size() <= kMaxFcpFrame
                                                     : false;
    if (!sized) {
        faults.report("deck: FCP command of %zu bytes with transaction code %u", frame.size(),
                      static_cast<unsigned>(request.tcode));
        return Ack::DataError;
    }
    // An AV/C command has its command type in the low nibble of its first
    // byte (the high nibble is 0) and at least a subunit and an opcode.
    if (frame.size() < 3 || (frame[0] & 0xF0) || (frame[0] & 0x0F) >= deck::kNotImplemented) {
        faults.report("deck: malformed AV/C command %02X %02X %02X", frame[0], frame.size() > 1 ? frame[1] : 0,
                      frame.size() > 2 ? frame[2] : 0);
        return Ack::Complete;
    }
    auto reply = avc->command(frame, options.interim_responses);
    if (reply.starts_change)
        start_change(request.source);
    if (!reply.response.empty())
        queue_response(std::move(reply.response), request.source, timer.now() + options.response_delay,
                       kResponseRetries);
    return Ack::Complete;
}

Ack DvDeck::Impl::async_read(const AsyncRequest& request, ReadResponse& response)
{
    if (request.tcode != Tcode::ReadQuadlet) {
        response.rcode = Rcode::TypeError;
        return Ack::Pending;
    }
    auto quadlet = rom.read(request.offset);
    response.rcode = quadlet ? Rcode::Complete : Rcode::AddressError;
    response.quadlet = quadlet.value_or(0);
    return Ack::Pending;
}

void DvDeck::Impl::iso_receive(unsigned channel, const std::uint8_t* data, std::size_t size)
{
    std::lock_guard lock(mutex);
    if (channel == kDvChannel)
        transport->record(data, size);
}

void DvDeck::Impl::start_change(std::uint16_t requester)
{
    if (change_scheduled)
        timer.cancel(change_timer);
    change_requester = requester;
    change_scheduled = true;
    change_timer = timer.at(timer.now() + options.mode_change_delay, [this] { finish_change(); });
}

void DvDeck::Impl::finish_change()
{
    std::lock_guard lock(mutex);
    change_scheduled = false;
    auto response = avc->complete_change();
    if (!response.empty())
        queue_response(std::move(response), change_requester, timer.now(), kResponseRetries);
}

void DvDeck::Impl::queue_response(std::vector<std::uint8_t> response, std::uint16_t to, SimTime at,
                                  unsigned retries)
{
    // A response does not outlive a bus reset: the requester's node number
    // belongs to the old bus.
    unsigned generation = topology.generation;
    // The board reads what came in to its link chip at its next period tick
    // (its programs move the chip's events then), so the response, sent at
    // its own time, shares that tick's wake of the clock.
    const VideoStandard standard = transport->standard();
    const SimTime read_by = frame_period_start(standard, frame_period_at(standard, at) + 1);
    timer.at_by(at, read_by, [this, response = std::move(response), to, generation, retries] {
        send_response(response, to, generation, retries);
    });
}

void DvDeck::Impl::send_response(const std::vector<std::uint8_t>& response, std::uint16_t to,
                                 unsigned generation, unsigned retries)
{
    AsyncRequest request;
    {
        std::lock_guard lock(mutex);
        if (!plugged || generation != topology.generation)
            return;
        request.source = static_cast<std::uint16_t>(kLocalBusId | topology.node);
        request.destination = to;
        request.label = next_label++ & 0x3F;
        request.tcode = response.size() == 4 ? Tcode::WriteQuadlet : Tcode::WriteBlock;
        request.offset = kFcpResponseAddress;
        request.data = response;
    }
    if (bus.write(request) != Ack::BusyX || retries == 0)
        return;
    std::lock_guard lock(mutex);
    queue_response(response, to, timer.now() + kResponseRetryDelay, retries - 1);
}

DvDeck::DvDeck(Bus& bus, DeckOptions options) : impl_(std::make_unique<Impl>(bus, std::move(options)))
{
    if (impl_->options.kind != DeckKind::NoDevice)
        plug();
}

DvDeck::~DvDeck() = default;

void DvDeck::plug()
{
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->plugged)
            return;
        impl_->plugged = true;
    }
    if (!impl_->bus.plug(*impl_, impl_->options.port)) {
        std::lock_guard lock(impl_->mutex);
        impl_->plugged = false;
    }
}

void DvDeck::unplug()
{
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->plugged)
            return;
        impl_->plugged = false;
    }
    impl_->bus.unplug(*impl_);
}

bool DvDeck::plugged() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->plugged;
}

void DvDeck::set_busy_acks(unsigned count)
{
    std::lock_guard lock(impl_->mutex);
    impl_->options.busy_acks = count;
}

void DvDeck::set_response_delay(SimTime delay)
{
    std::lock_guard lock(impl_->mutex);
    impl_->options.response_delay = delay;
}

void DvDeck::set_mode_change_delay(SimTime delay)
{
    std::lock_guard lock(impl_->mutex);
    impl_->options.mode_change_delay = delay;
}

void DvDeck::set_interim_responses(bool on)
{
    std::lock_guard lock(impl_->mutex);
    impl_->options.interim_responses = on;
}

TransportState DvDeck::transport() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->transport->state();
}

bool DvDeck::mode_changing() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->avc->changing();
}

std::int64_t DvDeck::position() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->transport->position();
}

bool DvDeck::has_tape() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->transport->has_tape();
}

VideoStandard DvDeck::standard() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->transport->standard();
}

std::int64_t DvDeck::frames_sent() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->sent;
}

std::int64_t DvDeck::frames_recorded() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->transport->frames_recorded();
}

} // namespace sim
