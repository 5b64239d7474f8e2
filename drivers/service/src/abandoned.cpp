/*
 * Swaps zero into two words of the shared status block and logs each one that was nonzero; without
 * a DMA buffer it does nothing.
 */
#include "abandoned.h"

#include <utility>

#include "kovadrv/kovabuffer.h"

namespace kovasvc {

void LowerAbandonedWords(kovakernel::Machine& machine, const char* driver_name)
{
    const sim::DmaBuffer* buffer = machine.memory().buffer();
    if (!buffer)
        return;
    auto& status = *reinterpret_cast<KovaStatusBlock*>(buffer->data + KOVA_STATUS_BLOCK);
    // Both swaps run inside one synchronize call, and the old values are returned so that logging
    // happens after it.
    const auto [request, writer] = machine.interrupt().synchronize([&] {
        return std::pair{KovaShared(status.hostRequest).exchange(0), KovaShared(status.commandWriterBusy).exchange(0)};
    });
    if (request)
        machine.log().print("%s: host request (+440) left raised by a process that went away: lowered", driver_name);
    if (writer)
        machine.log().print("%s: command writer (+248) left raised by a process that went away: lowered", driver_name);
}

} // namespace kovasvc
