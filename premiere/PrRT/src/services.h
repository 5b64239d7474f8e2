// The frame services of the playback module (see prrt/rtservices.h) and
// the cut list they work on: the one that last rendered a frame for the
// host. The host calls the services without a context of the module: they
// find the loaded instance themselves.
#pragma once

#include "prrt/rtservices.h"

class RtCutList;
class RtEngineHost;

// The engine holds the service cut list while it exists.
void SetServiceCutList(RtEngineHost& engine, RtCutList* list);
// A cut list that goes away stops being the service cut list.
void ForgetServiceCutList(RtEngineHost& engine, RtCutList* list);

LONG SingleFrameService(BYTE* buffer, LONG frame, BOOL dvWanted);
BOOL DriBegin(DriContext* context, const DriRecord* record);
BYTE* DriGetFrame(LONG frame, DWORD* kind);
BOOL DriEnd();

const RtServices& RtServiceTable();
