/*
 * Passes calls through a table of engine entry points that one setter replaces as a whole. Each
 * wrapper tests its own entry and answers 0 or null when that entry is null. The busy word sits in
 * the engine's common memory and is located anew on each access.
 */
#include "media/devicelink.h"

#include <atomic>

namespace {
EngineDeviceLink g_link;

DWORD* CaptureBusyWord()
{
    BYTE* common = g_link.KdvGetCommonMem ? static_cast<BYTE*>(g_link.KdvGetCommonMem()) : nullptr;
    return common ? reinterpret_cast<DWORD*>(common + kCaptureBusyFlagOffset) : nullptr;
}
} // namespace

void SetEngineDeviceLink(const EngineDeviceLink& link) { g_link = link; }

const EngineDeviceLink& GetEngineDeviceLink() { return g_link; }

DWORD EngineGetAdjustment(DWORD id) { return g_link.KdvGetAdjustment ? g_link.KdvGetAdjustment(id) : 0; }

BYTE* EngineInfoBlock() { return g_link.GetCordaxAddress ? g_link.GetCordaxAddress() : nullptr; }

DWORD EngineMonitoredFrame() { return g_link.ZELGetMonitoredFrame ? g_link.ZELGetMonitoredFrame() : 0; }

BYTE* EngineMonitoredFrameAddr(DWORD frame)
{
    return g_link.ZELGetMonitoredFrameAddr ? g_link.ZELGetMonitoredFrameAddr(frame) : nullptr;
}

// Other programs read the word while a job writes it.
void SetCaptureBusyFlag(DWORD value)
{
    // Without common memory the write is dropped, and GetCaptureBusyFlag then reads 0.
    if (DWORD* word = CaptureBusyWord())
        std::atomic_ref<DWORD>(*word).store(value);
}

DWORD GetCaptureBusyFlag()
{
    DWORD* word = CaptureBusyWord();
    return word ? std::atomic_ref<DWORD>(*word).load() : 0;
}
