#include "navisearch/searchrules.h"

#include "navicontrols/dvframeinfo.h"

namespace navi {

namespace {

// Two frames before the check the countdown should read this.
constexpr LONG kCheckAt = 101;

} // namespace

DateBreakRule CaptureBreakRule(bool vr, bool sp) { return PollBreakRule(3, vr, sp, false); }

DateBreakRule PollBreakRule(int forwardSeconds, bool vr, bool sp, bool dvcpro)
{
    if (sp)
        return {9, 9};
    return {dvcpro ? 5 : forwardSeconds, vr ? 3 : 1};
}

bool IsDateBreak(LONG previous, LONG current, const DateBreakRule& rule)
{
    if (current > previous)
        return current > previous + rule.forwardSeconds;
    if (current < previous)
        return previous - current > rule.backwardAllowance;
    return false;
}

IntervalMarks::IntervalMarks(int minutes, bool pal, bool dropFrame)
    : minutes_(minutes), pal_(pal), dropFrame_(dropFrame && !pal)
{
}

LONG IntervalMarks::Number(const CTimeCode& tc) const { return TimecodeToFrameNumber(tc, pal_, dropFrame_); }

// The interval later in time code, minutes carried into the hour at 60.
CTimeCode IntervalMarks::Later(const CTimeCode& tc) const
{
    CTimeCode later = tc;
    const int total = tc.m_minutes + minutes_;
    later.m_minutes = static_cast<WORD>(total % 60);
    later.m_hours = static_cast<WORD>(tc.m_hours + total / 60);
    return later;
}

void IntervalMarks::StartAt(const CTimeCode& tc)
{
    started_ = true;
    lastMark_ = tc;
    nextMark_ = Later(tc);
    countdown_ = Number(nextMark_) - Number(tc);
}

bool IntervalMarks::Frame(const CTimeCode& tc)
{
    if (!started_)
        return false;
    --countdown_;
    if (countdown_ == kCheckAt - 1) {
        const LONG left = Number(nextMark_) - Number(tc);
        if (left < 0) {
            // The tape has run past the planned mark: the marks go on from here.
            nextMark_ = Later(tc);
            countdown_ = Number(nextMark_) - Number(tc);
        } else if (left != kCheckAt - 1) {
            countdown_ = left;
        }
    }
    // Frames the capture dropped after the check would make the count
    // late: the first frame at or past the mark is the mark.
    const bool reached = countdown_ < kCheckAt && Number(tc) >= Number(nextMark_);
    if (countdown_ > 0 && !reached)
        return false;
    lastMark_ = nextMark_;
    nextMark_ = Later(lastMark_);
    countdown_ = Number(nextMark_) - Number(lastMark_);
    return true;
}

} // namespace navi
