// Index points of recorded material: a jump of the recording date and time
// (VAUX packs) or of the subcode time code between frames read one after
// the other. Frames without a pack leave that pack's remembered value.
#pragma once

#include "platform/wintypes.h"
#include "suite/timecodetext.h"

namespace koedit {

// The bytes of a frame an index search reads.
inline constexpr DWORD kIndexPackBytes = 480;

class IndexPointDetector {
public:
    explicit IndexPointDetector(VideoFlags flags) : flags_(flags) {}
    // True when the frame (its first kIndexPackBytes bytes) lies past an
    // index point: its recording time differs by more than a second from
    // the last one, its date differs, or its time code lies more than 2
    // frames from the last one.
    bool Check(const BYTE* frame);

private:
    VideoFlags flags_;
    long seconds_ = -1;
    int year_ = -1, month_ = -1, day_ = -1;
    LONG timecodeFrame_ = -1;
};

} // namespace koedit
