// The index search's rules without a deck: when two recording dates make a
// new recording, and where the interval marks of the tape's time code fall.
#pragma once

#include "media/indexdata.h"

namespace navi {

// A break between two dated frames: later by more than forwardSeconds, or
// earlier by anything but 1 to backwardAllowance seconds.
struct DateBreakRule {
    int forwardSeconds = 3;
    int backwardAllowance = 1;
};
// The rule of the capturing searches: 3 s forward (9 with "Sp"), one second
// back allowed (1-3 with "Vr", 1-9 with "Sp").
DateBreakRule CaptureBreakRule(bool vr, bool sp);
// The rule of the searches that poll the deck at speed: forwardSeconds on
// (5 on a DVCPRO deck, 9 with "Sp"), the same allowance back.
DateBreakRule PollBreakRule(int forwardSeconds, bool vr, bool sp, bool dvcpro);
bool IsDateBreak(LONG previous, LONG current, const DateBreakRule& rule);

// The countdown of frames to the next interval mark, which falls a whole
// number of minutes of time code after the start; it is checked against the
// tape a little before each mark, so that neither dropped frame numbers nor
// a jump in the tape's time code move the marks.
class IntervalMarks {
public:
    IntervalMarks(int minutes, bool pal, bool dropFrame);
    // Counting starts at this time code; the first mark lies the interval
    // after it, with its seconds and frames.
    void StartAt(const CTimeCode& tc);
    bool Started() const { return started_; }
    // One captured frame with a readable time code: true when it is a mark.
    bool Frame(const CTimeCode& tc);

private:
    LONG Number(const CTimeCode& tc) const;
    CTimeCode Later(const CTimeCode& tc) const;

    int minutes_;
    bool pal_, dropFrame_;
    bool started_ = false;
    CTimeCode lastMark_, nextMark_;
    LONG countdown_ = 0;
};

} // namespace navi
