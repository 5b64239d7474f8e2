// Driver-side steps on an assembled board, for the board's tests and the
// benchmarks: local-bus register access through the bridge, the link chip's
// receive side, a PLAY command to the deck, the hand-built receive program,
// and the interrupt answered as the driver answers it. Also tapes whose
// frames carry their own index as a marker.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sim/board.h"
#include "sim/testing/receive_program.h"

namespace sim::testing {

// The marker sits in the first video block of DIF sequence 0.
inline constexpr std::size_t kMarkerOffset = 7 * 80 + 3;

inline int marker_of(const std::uint8_t* frame)
{
    int marker;
    std::memcpy(&marker, frame + kMarkerOffset, sizeof marker);
    return marker;
}

// Frames with time code and track number from 0 and their index as marker.
// Returns the frames written (empty when the tape cannot be made).
inline std::vector<std::vector<std::uint8_t>> write_marked_tape(const std::string& path, VideoStandard standard,
                                                                int count)
{
    auto tape = TapeFile::create(path, standard, nullptr);
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; tape && i < count; ++i) {
        std::vector<std::uint8_t> f(dv_frame_size(standard));
        format_blank_frame(f.data(), standard);
        write_subcode_timecode(f.data(), standard, timecode_from_frame(i, standard, false));
        write_track_number(f.data(), standard, static_cast<std::uint32_t>(i * dv_tracks_per_frame(standard)));
        std::memcpy(f.data() + kMarkerOffset, &i, sizeof i);
        if (!tape->write_frame(i, f.data()))
            return {};
        frames.push_back(std::move(f));
    }
    return frames;
}

class BoardDriver {
public:
    explicit BoardDriver(Board& board) : board_(board) {}

    void debi_write(std::uint32_t address, std::uint32_t value)
    {
        board_.write_register(Bridge::DEBI_CONFIG, 0x03C60000);
        board_.write_register(Bridge::DEBI_AD, value);
        board_.write_register(Bridge::DEBI_COMMAND, (2u << 17) | address);
        board_.write_register(Bridge::MC2, 0x00020002);
    }
    std::uint32_t debi_read(std::uint32_t address)
    {
        board_.write_register(Bridge::DEBI_COMMAND, (2u << 17) | 0x10000 | address);
        board_.write_register(Bridge::MC2, 0x00020002);
        return board_.read_register(Bridge::DEBI_AD) & 0xFFFF;
    }

    // The link chip's FIFO on for the standard and its isochronous receive path on.
    void receive_on(VideoStandard standard)
    {
        debi_write(0x12, standard == VideoStandard::PAL ? 0x6E : 0x6C);
        debi_write(0x13E, 1);
        debi_write(0x130, 0x403F);
        debi_write(0x13C, 1);
        debi_write(0x13E, 0);
    }

    // PLAY FORWARD to the FCP command register of the node on the board's cable.
    Ack play()
    {
        AsyncRequest play;
        play.source = kLocalBusId | (debi_read(0x128) & 0x3F);
        play.destination = kLocalBusId | (debi_read(0x132) & 0x3F);
        play.tcode = Tcode::WriteQuadlet;
        play.offset = kFcpCommandAddress;
        play.data = {0x00, 0x20, 0xC3, 0x75};
        return board_.bus().write(play);
    }

    // Writes the receive program at buffer offset 0x4000 for a ring at
    // 0x14000 and starts it with the program interrupt enabled.
    ReceiveProgram start_receive_program(const DmaBuffer& buffer, unsigned slots, std::uint32_t frame_size)
    {
        RpsWriter w(buffer.data, buffer.bus_address);
        w.seek(buffer.bus_address + 0x4000);
        const ReceiveProgram program =
            write_receive_program(w, buffer.bus_address, buffer.bus_address + 0x14000, slots, frame_size);
        board_.write_register(Bridge::IER, 0x08000000);
        board_.write_register(Bridge::RPS_ADDR0, program.start);
        board_.write_register(Bridge::MC1, 0x10001000);
        return program;
    }

    // Acknowledges, stops the program with the stop signal and restarts it,
    // as the driver's interrupt routine does; preempted is how long the host
    // keeps the routine's thread from running while the program is stopped.
    // False when the program did not stop.
    bool service_interrupt(std::chrono::nanoseconds preempted = {})
    {
        board_.begin_interrupt_service();
        board_.write_register(Bridge::ISR, 0x08000000);
        board_.write_register(Bridge::MC2, 0x08000800);
        const bool stopped = !(board_.read_register(Bridge::MC1) & Bridge::kMc1Rps0);
        std::this_thread::sleep_for(preempted);
        board_.write_register(Bridge::MC2, 0x08000000);
        board_.write_register(Bridge::MC1, 0x10001000);
        board_.end_interrupt_service();
        return stopped;
    }

private:
    Board& board_;
};

} // namespace sim::testing
