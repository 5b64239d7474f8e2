// RtContext: what a cut list's segments and clip objects reach beyond
// themselves, as one small interface the cut list implements. The clips
// take the host's services, the board and pictures from it, decode through
// the engine's streams and reach the module's shared parts through it, so
// that they need neither the cut list's, the engine's nor the module's
// headers.
#pragma once

#include "geometry.h"
#include "rtmodulecontext.h"

#include "prhost/playrecords.h"
#include "rthal/haldevice.h"

class RtFieldPair;
class RtFileClip;

class RtContext {
public:
    // The cut list's host and board; services and utility may be null.
    virtual HostServices* Services() const = 0;
    virtual const HostUtilityTable* Utility() const = 0;
    virtual HalDevice* Device() const = 0;
    // Null without a device.
    virtual const BoardDescription* Board() const = 0;
    // Host units per frame.
    virtual LONG TimeUnit() const = 0;
    // The title-safe part of the frame.
    virtual RtRect OverscanRect() const = 0;

    // A picture of the frame's size, 16-byte aligned, from the module's
    // pool (null when the host gives no memory); GivePicture takes null and
    // a picture no longer in use without effect.
    virtual BYTE* TakePicture() = 0;
    virtual void GivePicture(BYTE* picture) = 0;

    // The engine: a pass is running (clips then decode on their stream's
    // decoder thread), its field pair, and the decode streams.
    virtual BOOL PassRunning() const = 0;
    virtual RtFieldPair& FieldPair() = 0;
    virtual void SubmitDecode(LONG stream, RtFileClip* clip) = 0;
    // FALSE when the pass stopped or the decoder did not answer in time.
    virtual BOOL WaitDecode(LONG stream) = 0;
    // The DV buffer of the stream's ring slot for a timeline frame.
    virtual BYTE* RingSlotBuffer(LONG stream, LONG frame) = 0;

    // The module the cut list was opened in.
    virtual RtModuleContext& Module() const = 0;

protected:
    ~RtContext() = default;
};
