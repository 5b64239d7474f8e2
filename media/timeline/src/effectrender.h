// What the transition and title renderers share besides the timeline's own
// members: the record framing of rendered effect files, the still marker of
// the source rings, the decoding of a source frame into a picture, and a run
// kept clear of the device library's timer notices.
#pragma once

#include "media/devicelink.h"
#include "media/enginemessages.h"
#include "media/nobufferingfile.h"
#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"

namespace effectrender {

// "00db", then the frame size as a DWORD.
constexpr DWORD kRecordHeaderSize = 8;
// Bytes per line of the run's YUY2 pictures (720 pixels).
constexpr DWORD kPictureStride = 1440;

// The causes of runs that end without a failure of the system's: no effect
// (or nothing of it) to render, the plug-in or the job thread that would
// not begin; and the run's buffers that could not be had.
inline EngineResult NothingToRender() { return {ERROR_INVALID_PARAMETER, {}, {}}; }
inline EngineResult OutOfMemory() { return {ERROR_NOT_ENOUGH_MEMORY, {}, {}}; }
inline EngineResult RenderRefused() { return {ERROR_GEN_FAILURE, {}, {}}; }

// Moves to record n of a rendered file and checks its framing ("00db", the
// frame size): why not, concerning the file.
EngineResult SeekRenderRecord(CNoBufferingFile& file, DWORD n);

// A source slot that stands for the same picture as the slot before: the
// decoder skips it and the picture buffer keeps what it holds.
bool IsStillMarker(const BYTE* slot);
void WriteStillMarker(BYTE* slot);

// A source frame the codec cannot decode gives a black picture rather than
// leaving the last one in place.
void DecodeRenderPicture(const BYTE* frame, const BITMAPINFOHEADER& format, BYTE* picture);

// A render run with the device library's timer notices held off, as they
// would interrupt it.
template <class Run>
EngineResult WithoutTimerNotices(Run&& run)
{
    EngineCall<&EngineDeviceLink::DisableCallbackWindowHandle>();
    EngineResult result = run();
    EngineCall<&EngineDeviceLink::EnableCallbackWindowHandle>();
    return result;
}

} // namespace effectrender
