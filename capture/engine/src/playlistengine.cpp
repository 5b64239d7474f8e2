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

} // namespace kovideo
