/*
 * Carries out the host's playback selectors on a cut list by turning host times into frames and
 * driving the module's engine and the board. Play checks the speed, stores the range in the cut
 * lists' shared Pass and starts the engine, or changes its rate when a pass is already running.
 * ChangeSpeed later works from that stored range, so it depends on an earlier Play. The still and
 * display selectors go to the device, which may be absent.
 */
#include "playcontrol.h"

#include "cutlist.h"
#include "engine.h"

#include <algorithm>
#include <cstdlib>

namespace {

RtEngineHost& Engine(RtCutList& list) { return list.Module().Engine(); }

// Null without a device, and the interface itself may be null, so callers test the result and drop
// the audio request.
HalAudio* Audio(RtCutList& list)
{
    return list.Device() ? static_cast<HalAudio*>(list.Device()->GetInterface(1)) : nullptr;
}

void SetVolume(RtCutList& list, LONG percent)
{
    if (HalAudio* audio = Audio(list))
        audio->SetVolume(percent);
}

void SetAudioRange(RtCutList& list, int step)
{
    if (HalAudio* audio = Audio(list))
        audio->SetAudioRange(0, 0, 0, step, 1);
}

} // namespace

// The sign comes from the range alone, not from the speed: in 0, out 100 at -200 gives 2, and in
// 100, out 0 at 200 gives -2. 250 gives 0, and 5000 gives 50, cut to 32.
LONG SpeedStep(LONG in, LONG out, LONG speed)
{
    if (speed == 0 || speed % 100 != 0)
        return 0;
    const LONG m = std::min<LONG>(std::abs(speed / 100), 32);
    return out < in ? -m : m;
}

LONG GoTo(RtCutList& list, const HostGoToRecord& r)
{
    // A running pass keeps its position: the request is dropped, yet reported as done.
    if (Engine(list).PassRunning())
        return kPlayDone;
    SetAudioRange(list, 1);
    SetVolume(list, r.volume);
    list.SetCurrent(r.time / list.TimeUnit());
    list.ShowStill(TRUE, FALSE);
    return kPlayDone;
}

LONG Position(RtCutList& list, HostPositionRecord& r)
{
    r.time = list.TimeUnit() * list.CurrentFrame();
    const RtEngineHost& engine = Engine(list);
    r.playing = engine.PassRunning() || engine.RateChanging() ? 1 : 0;
    return kPlayDone;
}

LONG Play(RtCutList& list, const HostPlayRecord& r)
{
    // A single file plays at normal speed only; this comes before the notify call, so a refused
    // speed has no side effects.
    if (list.SingleFile() && r.speed != 100 && r.speed != -100)
        return kPlaySpeedNotSupported;
    const LONG step = SpeedStep(r.in, r.out, r.speed);
    if (step == 0)
        return kPlaySpeedNotSupported;
    if (r.notify)
        r.notify(list.ClipReference());
    SetVolume(list, r.volume);
    const LONG unit = list.TimeUnit();
    // Stored in frames, since ChangeSpeed hands these values to the engine unconverted.
    list.Module().CutLists().Pass() = {r.in / unit, r.out / unit, r.loop != 0};
    RtEngineHost& engine = Engine(list);
    if (!engine.PassRunning())
        engine.StartPlay(&list, r.in / unit, r.start / unit, r.out / unit, r.loop != 0, step, 1);
    else
        engine.ChangeRate(&list, r.in / unit, r.start / unit, r.out / unit, r.loop != 0, step, 1);
    return kPlayDone;
}

LONG Stop(RtCutList& list)
{
    RtEngineHost& engine = Engine(list);
    if (!engine.RateChanging())
        engine.StopPlay(&list);
    return kPlayDone;
}

LONG Step(RtCutList& list, HostStepRecord& r)
{
    list.EndPrepared();
    SetAudioRange(list, r.step);
    list.SetCurrent(list.CurrentFrame() + r.step);
    // Read back from the list after the move, so the host gets the frame actually reached.
    r.time = list.TimeUnit() * list.CurrentFrame();
    SetVolume(list, r.volume);
    list.ShowStill(TRUE, r.step < 0);
    SetAudioRange(list, 1);
    return kPlayDone;
}

LONG Volume(RtCutList& list, LONG percent)
{
    SetVolume(list, percent);
    return kPlayDone;
}

LONG ChangeSpeed(RtCutList& list, LONG speed)
{
    const RtPlayedRange& pass = list.Module().CutLists().Pass();
    const LONG step = SpeedStep(pass.in, pass.out, speed);
    if (step == 0)
        return kPlaySpeedNotSupported;
    RtEngineHost& engine = Engine(list);
    // An unchanged rate leaves the pass undisturbed. kPlayedPosition takes the place of a start
    // frame.
    if (step != engine.PlayRate())
        engine.ChangeRate(&list, pass.in, kPlayedPosition, pass.out, pass.loop, step, 1);
    return kPlayDone;
}

LONG Update(RtCutList& list, const void* prefsBlock, BOOL displayed)
{
    list.ApplyOutputSettings(prefsBlock);
    list.WatchDvFormat();
    HalDevice* device = list.Device();
    if (list.Module().Prefs().paintStill) {
        if (device)
            device->PaintStill();
        return kPlayDone;
    }
    if (displayed)
        list.ShowStill(FALSE, FALSE);
    else if (device)
        device->PaintStill();
    list.PlacePreview();
    return kPlayDone;
}

LONG SetDisplay(RtCutList& list, BOOL on)
{
    list.WatchDvFormat();
    HalDevice* device = list.Device();
    if (!device || (device->IsSyncRec() && !on))
        return kPlayDone;
    list.SetDisplayFlag(on);
    if (on) {
        if (list.StillCountdown() == 0) {
            device->Enable(list.Window(), TRUE);
            if (device->IsSyncRec())
                list.ShowStill(FALSE, FALSE);
        }
        return kPlayDone;
    }
    RtEngineHost& engine = Engine(list);
    // The pass is stopped before the board's picture is switched off.
    if (!device->IsSyncRec() && engine.PassRunning())
        engine.StopPlay(&list);
    device->Enable(list.Window(), FALSE);
    return kPlayDone;
}
