#include "kovideo/playlistengine.h"

#include "media/devicelink.h"

namespace kovideo {

void CPlayListEngine::Stop()
{
    const bool pausedOutput = GetState() == kStatePlaying && IsPaused();
    CMltAvi::Stop();
    if (pausedOutput)
        EngineCall<&EngineDeviceLink::KdvSetPlaybackFrame>(EngineCall<&EngineDeviceLink::KdvGetPlaybackFrame>() + 1);
}

// The periodic status step keeps out of a Shift run's way.
void CPlayListEngine::OnShiftStep() { EngineCall<&EngineDeviceLink::DisableCallbackWindowHandle>(); }

void CPlayListEngine::OnShiftRunEnded()
{
    if (EngineMainWindow())
        EngineCall<&EngineDeviceLink::EnableCallbackWindowHandle>();
}

} // namespace kovideo
