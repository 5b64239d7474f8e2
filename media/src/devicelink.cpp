#include "media/devicelink.h"

namespace {
EngineDeviceLink g_link;
}

void SetEngineDeviceLink(const EngineDeviceLink& link) { g_link = link; }

DWORD EngineGetAdjustment(DWORD id) { return g_link.KdvGetAdjustment ? g_link.KdvGetAdjustment(id) : 0; }

BYTE* EngineInfoBlock() { return g_link.GetCordaxAddress ? g_link.GetCordaxAddress() : nullptr; }

DWORD EngineMonitoredFrame() { return g_link.ZELGetMonitoredFrame ? g_link.ZELGetMonitoredFrame() : 0; }

BYTE* EngineMonitoredFrameAddr(DWORD frame)
{
    return g_link.ZELGetMonitoredFrameAddr ? g_link.ZELGetMonitoredFrameAddr(frame) : nullptr;
}
