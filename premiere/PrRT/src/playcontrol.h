// The selectors the host drives playback of a cut list with: go to a time,
// position, play a range at a speed, stop, step, volume and speed change;
// and the update and display selectors that bring the board in step.
#pragma once

#include "prhost/playrecords.h"

class RtCutList;

// Frames per output step for a speed in percent: 0 for a speed that is 0
// or not a multiple of 100; at most 32; negative when out is before in.
LONG SpeedStep(LONG in, LONG out, LONG speed);

LONG GoTo(RtCutList& list, const HostGoToRecord& record);
LONG Position(RtCutList& list, HostPositionRecord& record);
LONG Play(RtCutList& list, const HostPlayRecord& record);
LONG Stop(RtCutList& list);
LONG Step(RtCutList& list, HostStepRecord& record);
LONG Volume(RtCutList& list, LONG percent);
LONG ChangeSpeed(RtCutList& list, LONG speed);
// Selector 6: the preferences adopted, the board set up, the still shown
// (rendered when the cut list is the one displayed, else the device's).
LONG Update(RtCutList& list, const void* prefsBlock, BOOL displayed);
// Selector 13: the cut list's picture on the board switched on or off.
LONG SetDisplay(RtCutList& list, BOOL on);
