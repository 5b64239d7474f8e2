#include "dma_programs.h"

#include "platform/timer.h"

namespace {

constexpr std::uint32_t kMc1ProgramRunning = 0x1000;
constexpr DWORD kStopTimeoutMs = 1000;

} // namespace

void KovaStartProgram(KovaBoardIo& io, std::uint32_t programPhysical)
{
    io.Write(kKovaMc2, 0x20000000);
    io.Write(kKovaRpsAddr0, programPhysical);
    io.Write(kKovaMc1, 0x10001000);
}

bool KovaStopProgram(KovaBoardIo& io)
{
    if (!(io.Read(kKovaMc1) & kMc1ProgramRunning))
        return true;
    io.Write(kKovaMc2, 0x20002000);
    const DWORD start = timeGetTime();
    do {
        if (!(io.Read(kKovaMc1) & kMc1ProgramRunning))
            return true;
        Sleep(1);
    } while (timeGetTime() - start < kStopTimeoutMs);
    // The program did not stop by itself: halt the processor, within a bound
    // of its own so that a board that does not answer cannot hang the caller.
    const DWORD forced = timeGetTime();
    do {
        io.Write(kKovaMc1, 0x10000000);
        if (!(io.Read(kKovaMc1) & kMc1ProgramRunning))
            break;
        Sleep(1);
    } while (timeGetTime() - forced < kStopTimeoutMs);
    return false;
}
