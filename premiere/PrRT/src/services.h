// The frame services of the playback module (see prrt/rtservices.h) and
// the cut list they work on: the one that last rendered a frame for the
// host.
#pragma once

#include "prrt/rtservices.h"

class RtCutList;

void SetServiceCutList(RtCutList* list);
// A cut list that goes away stops being the service cut list.
void ForgetServiceCutList(RtCutList* list);

LONG SingleFrameService(BYTE* buffer, LONG frame, BOOL dvWanted);
BOOL DriBegin(DriContext* context, const DriRecord* record);
BYTE* DriGetFrame(LONG frame, DWORD* kind);
BOOL DriEnd();

const RtServices& RtServiceTable();
