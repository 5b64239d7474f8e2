// What the playback module offers the maker's other modules of the editor:
// its device factory, a stop service, a single-frame service and the DRI
// services, which hand out the rendered frames of a range one by one. The
// module exports the table as xRtServices (the preferences block's 32-bit
// entry words cannot hold these addresses: they carry each entry's place in
// the table).
#pragma once

#include "platform/wintypes.h"

class HalDevice;

// The caller's context: DriBegin calls the first entry of the table the
// context's link points to.
struct DriContextTable {
    void (*call)(LONG first, LONG* result1, LONG* result2, LONG* result3, LONG zero, LONG argument);
};
struct DriContextLink {
    void* reserved0;
    void* reserved1;
    DriContextTable* table;
};
struct DriContext {
    void* reserved0;
    DriContextLink* link;
};

// The range a DriBegin asks for.
struct DriRecord {
    BYTE reserved[904];
    LONG first;
    LONG last;
    LONG argument; // handed to the context's function
};

// The kind of a rendered DRI frame.
constexpr DWORD kDriYuy2 = 0x32595559; // 'YUY2'

struct RtServices {
    HalDevice* (*createDeviceObject)(int kind);
    void (*stop)();
    // The picture of a frame of the cut list that last rendered for the
    // host: the frames that show the same picture, 0 when none was rendered.
    LONG (*singleFrame)(BYTE* buffer, LONG frame, BOOL dvWanted);
    BOOL (*driBegin)(DriContext* context, const DriRecord* record);
    // The buffer of a rendered frame of the range, or none; kind in and out.
    BYTE* (*driGetFrame)(LONG frame, DWORD* kind);
    BOOL (*driEnd)();
};
