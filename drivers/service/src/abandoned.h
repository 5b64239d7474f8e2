// What a process that went away may have left raised in the status block.
#pragma once

#include "kovakernel/machine.h"

namespace kovasvc {

// Lowers the host-request (+440) and command-writer (+248) words, which only
// a process raises and lowers again: left raised by a process that died, they
// would keep the interrupt routine from touching the buffer or the AV/C
// mailbox for everyone. What it lowers goes to the debug log.
void LowerAbandonedWords(kovakernel::Machine& machine, const char* driver_name);

} // namespace kovasvc
