// Working buffers of the field-drawing phases. A block stored with a title
// keeps 32-bit fields, so the block holds a handle into this table; a handle
// the table does not know (a stale or damaged block) finds no buffer, and the
// effect then draws nothing.
#include "glimfx.h"

#include <map>
#include <mutex>

namespace glimfx {
namespace {

std::mutex lock;
std::map<std::uint32_t, std::vector<BYTE>> buffers;
std::uint32_t lastHandle = 0;

} // namespace

std::uint32_t ScratchAlloc(std::size_t bytes)
{
    std::vector<BYTE> buffer;
    try {
        buffer.resize(bytes);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::lock_guard<std::mutex> hold(lock);
    do
        ++lastHandle;
    while (lastHandle == 0 || buffers.count(lastHandle));
    buffers.emplace(lastHandle, std::move(buffer));
    return lastHandle;
}

BYTE* ScratchGet(std::uint32_t handle, std::size_t need)
{
    std::lock_guard<std::mutex> hold(lock);
    const auto found = buffers.find(handle);
    return found != buffers.end() && found->second.size() >= need ? found->second.data() : nullptr;
}

void ScratchFree(std::uint32_t handle)
{
    std::lock_guard<std::mutex> hold(lock);
    buffers.erase(handle);
}

} // namespace glimfx
