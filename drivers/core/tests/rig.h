// A board model with the driver core on it, brought up the way a binding and
// the device library do it, stepped one frame period at a time with the
// interrupt serviced after each step.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kovadrv/driver.h"
#include "sim/board.h"
#include "sim_binding.h"

namespace kovadrv::testing {

// A private folder under the system's temporary folder, removed with its contents.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct RigOptions {
    sim::VideoStandard standard = sim::VideoStandard::NTSC;
    sim::DeckKind deck = sim::DeckKind::Deck;
    std::string tape;        // empty: a cassette in a private folder, blank
    int recorded_frames = 0; // or with this many frames (write_test_tape, from 00:00:00:00 at 48 kHz)
    BindingKind binding = BindingKind::Nt;
    std::uint32_t num_frames = 8;
    sim::SimTime response_delay = 2'000'000;
    sim::SimTime mode_change_delay = 100'000'000;
};

// A rig whose bus holds no deck.
inline RigOptions no_device()
{
    RigOptions o;
    o.deck = sim::DeckKind::NoDevice;
    return o;
}

class Rig {
public:
    explicit Rig(const RigOptions& options = {});
    ~Rig();

    sim::Board& board() { return *board_; }
    KovaDriver& driver() { return *driver_; }
    SimBinding& binding() { return *binding_; }
    KovaStatusBlock& status();
    std::uint8_t* info();
    std::uint8_t* buffer();
    std::uint32_t& work_word(std::uint32_t offset);

    // The device library's part: receive set-up and program start, in a mode
    // (-1 idle receive, 0 capture, 2 playback).
    void start_receive(std::int32_t mode);
    // One frame period on; the board's interrupt serviced.
    void step();
    // The two halves of a step, for a routine that runs late: the period
    // with the interrupt left raised, then the routine.
    void run_period();
    void service();
    void steps(int n);
    // Steps until done() holds, at most `limit` periods; true when it held.
    template <class Done>
    bool step_until(Done done, int limit)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            step();
        }
        return done();
    }
    // Brings the bus up: steps until a device is identified and connected.
    bool connect(int limit = 200);

    // The AV/C mailbox as the device library uses it.
    void post_command(const std::vector<std::uint8_t>& frame, bool transaction, std::uint32_t timeout);
    std::uint32_t transaction_state();

    int interrupts() const { return interrupts_; }

    // 16-bit link-chip register access through the bridge, as the device library does it.
    void link_write(std::uint32_t address, std::uint16_t value);
    std::uint16_t link_read(std::uint32_t address);

private:
    RigOptions options_;
    TempFolder folder_;
    std::unique_ptr<sim::Board> board_;
    std::unique_ptr<SimBinding> binding_;
    std::unique_ptr<KovaDriver> driver_;
    std::int64_t period_ = 0;
    int interrupts_ = 0;
};

// The board model's fault log as one text, for test messages.
std::string faults_text(sim::Board& board);

// Recorded frame n of such a tape.
std::vector<std::uint8_t> make_test_frame(sim::VideoStandard standard, std::int64_t n, const sim::TapeTimecode& first,
                                          int audio_rate);

// A tape of `frames` recorded frames: time code from `first`, track numbers
// from 1000, recording date 2023-04-05 06:07:08, 48 kHz or 32 kHz audio tone.
void write_test_tape(const std::string& path, sim::VideoStandard standard, int frames,
                     const sim::TapeTimecode& first, int audio_rate);

// The deck's tests start here: a tape of 300 recorded frames, idle receive
// running, the bus brought up to the deck. Null when the deck was not found.
std::unique_ptr<Rig> connected_rig_on_recorded_tape();

} // namespace kovadrv::testing
