// Starting and stopping the bridge's register programs (built by
// kovadrv/programs.h).
#pragma once

#include "board_io.h"
#include "kovadrv/programs.h"

#include <cstdint>

void KovaStartProgram(KovaBoardIo& io, std::uint32_t programPhysical);
// Stops the running program: true once it has stopped by its own stop
// signal within 1 s. Otherwise it is halted by force (for at most another
// second) and the result is false.
bool KovaStopProgram(KovaBoardIo& io);
