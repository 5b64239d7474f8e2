// A hand-built receive program in the shape the device library uses: one
// block per ring slot that pauses until a frame is ready (or a period passes,
// or a stop signal comes), answers the link chip's access gate (0x22 = 3 then
// 1, which also lowers the period input), moves the frame from the receive
// port into its slot by DEBI block reads, raises the interrupt and goes on to
// the next slot unless the hold signal keeps it on this one. A period without
// a frame sets the work area's no-frame word and interrupts. The driver's stop
// signal calls a subroutine that stores its caller's return address into its
// own final jump, so that a restart resumes where the program was.
#pragma once

#include <cstdint>

#include "sim/testing/rps_writer.h"

namespace sim::testing {

inline constexpr std::uint32_t kFrameReadyEvent = 1u << 17;
inline constexpr std::uint32_t kPeriodEvent = 1u << 18;
inline constexpr std::uint32_t kSig0 = 1u << 21; // the driver's stop (MC2 0x08000800)
inline constexpr std::uint32_t kSig2 = 1u << 23; // the library's stop (MC2 0x20002000)
inline constexpr std::uint32_t kSig4 = 1u << 25; // the frame hold (MC2 0x80008000)
inline constexpr std::uint32_t kAnyOf = 1u << 27;

struct ReceiveProgram {
    std::uint32_t start;       // for RPS_ADDR0
    std::uint32_t return_word; // the stop subroutine's self-modified jump address
    std::uint32_t end;         // first bus address after the program
};

// work: bus address of the work area (word 0 the slot index, word 8 the
// no-frame word); ring: bus address of slot 0.
inline ReceiveProgram write_receive_program(RpsWriter& w, std::uint32_t work, std::uint32_t ring, unsigned slots,
                                            std::uint32_t frame_size, std::uint32_t port = 0x10)
{
    ReceiveProgram p{};
    p.start = w.here();
    const std::uint32_t over_subroutines = w.jump(0, 0);

    const std::uint32_t stop_sub = w.here();
    w.store(0x94, 0);
    w.stop();
    p.return_word = w.jump(0, 0);
    w.poke(stop_sub + 4, p.return_word);

    const std::uint32_t halt = w.here();
    w.stop();
    w.jump(0, halt);

    const std::uint32_t first = w.here();
    w.poke(over_subroutines, first);
    for (unsigned i = 0; i < slots; ++i) {
        w.load(0x94, i);
        w.store(0x94, work);
        const std::uint32_t wait = w.here();
        w.clear(kPeriodEvent);
        w.pause(kAnyOf | kSig2 | kSig0 | kPeriodEvent | kFrameReadyEvent);
        w.jump(kSig2, halt);
        w.load(0x94, wait);
        w.jump(kSig0, stop_sub);
        const std::uint32_t to_frame = w.jump(kFrameReadyEvent, 0);
        w.debi(0x00CE0000, 3, 0x40022);
        w.debi(0x00CE0000, 1, 0x40022);
        w.load(0x94, 1);
        w.store(0x94, work + 8);
        w.interrupt();
        w.jump(0, wait);

        w.poke(to_frame, w.here());
        w.debi(0x00CE0000, 3, 0x40022);
        w.debi(0x00CE0000, 1, 0x40022);
        w.load(0x7C, 0x010A0000);
        const std::uint32_t slot = ring + i * frame_size;
        for (std::uint32_t off = 0; off < frame_size; off += 30000) {
            const std::uint32_t n = frame_size - off < 30000 ? frame_size - off : 30000;
            w.load(0x88, slot + off);
            w.load(0x80, (n << 17) + 0x10000 + port);
            w.clear(2);
            w.upload(2);
            w.pause(2);
        }
        w.interrupt();
        w.jump(kSig4, wait);
    }
    w.jump(0, first);
    p.end = w.here();
    return p;
}

} // namespace sim::testing
