/*
 * Searches a clip frame by frame for the next or previous cut, in two ways. SearchIndex reads the
 * recording time and time code stored in each DV frame and looks for a jump in either, while
 * SearchScene hands the frames to a picture detector. Both work through SearchIo, which reads
 * frames, shows progress and can end the search early. An empty result means that no position was
 * found or the search was ended.
 */
#include "kovideo/clipsearch.h"

#include "dv/bcd.h"
#include "media/scenescore.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace kovideo {

namespace {

constexpr BYTE kDatePack = 0x62, kTimePack = 0x63, kTimecodePack = 0x13;
constexpr DWORD kPalFrameBytes = 144000, kNtscFrameBytes = 120000;
// The break rules: a recording time that moves more than a second, a time
// code that moves more than two frames.
constexpr LONG kSecondsStep = 1, kTimecodeStep = 2;
// The detector's sensitivity argument: 0 is read as Low.
constexpr int kSceneSensitivity = 0;

std::string StatusLine(const char* what, LONG n, koedit::VideoFlags flags)
{
    char text[128];
    std::snprintf(text, sizeof text, "Search %s %s  [%ld frame]   STOP(Esc):cancel", what,
                  koedit::TimecodeText(static_cast<DWORD>(n), flags).c_str(), static_cast<long>(n));
    return text;
}

// Remembers the last recording time and time code read and says whether
// the frame just read lies across a break from them.
class BreakRule {
public:
    explicit BreakRule(koedit::VideoFlags flags) : flags_(flags) {}
    bool Break(const BYTE* frame)
    {
        // Both values are tested for each frame, whatever the first one says. A value the frame
        // lacks leaves the remembered one in place, so unreadable frames are bridged and the next
        // readable one is compared with the last good one.
        bool found = false;
        if (const auto t = FrameRecordingSeconds(frame)) {
            // The difference counts in both directions, so the rule serves backward searches too.
            // After 3723 seconds, 3724 is no break but 3725 is.
            if (seconds_ != -1 && std::labs(seconds_ - *t) > kSecondsStep)
                found = true;
            else
                seconds_ = *t;
        }
        if (const auto f = FrameSubcodeNumber(frame, flags_)) {
            if (timecode_ != -1 && (*f > timecode_ + kTimecodeStep || *f < timecode_ - kTimecodeStep))
                found = true;
            else
                timecode_ = *f;
        }
        return found;
    }

private:
    koedit::VideoFlags flags_;
    // -1 stands for nothing read yet. The two readers cannot return it, as they give no negative
    // values.
    LONG seconds_ = -1, timecode_ = -1;
};

} // namespace

std::optional<LONG> FrameRecordingSeconds(const BYTE* frame)
{
    const BYTE* p = frame + kRecDatePackOffset;
    if (p[0] != kDatePack || p[5] != kTimePack)
        return std::nullopt;
    // 0xFF marks a byte without information. The date bytes are tested as well, although only the
    // time enters the result.
    for (int i : {2, 3, 4, 7, 8, 9})
        if (p[i] == 0xFF)
            return std::nullopt;
    const LONG hours = dvformat::FromBcd(p[9], 0x3);
    const LONG minutes = dvformat::FromBcd(p[8], 0x7);
    const LONG seconds = dvformat::FromBcd(p[7], 0x7);
    // The pack holds seconds, minutes and hours in that order, as BCD: 01:02:03 gives 3600 + 120 +
    // 3 = 3723.
    return hours * 3600 + minutes * 60 + seconds;
}

std::optional<LONG> FrameSubcodeNumber(const BYTE* frame, koedit::VideoFlags flags)
{
    const BYTE* p = frame + kSubcodeTimecodeOffset;
    if (p[0] != kTimecodePack || p[1] == 0xFF || p[2] == 0xFF || p[3] == 0xFF || p[4] == 0xFF)
        return std::nullopt;
    const LONG n = koedit::TimecodeToFrame(dvformat::FromBcd(p[4], 0x3), dvformat::FromBcd(p[3], 0x7),
                                           dvformat::FromBcd(p[2], 0x7), dvformat::FromBcd(p[1], 0x3), flags);
    if (n < 0)
        return std::nullopt;
    return n;
}

std::optional<LONG> SearchIndex(SearchIo& io, const SearchStart& start, bool forward)
{
    const LONG count = start.count;
    LONG n = start.current;
    if (count <= 0 || (forward && n >= count - 1) || (!forward && n <= 0))
        return std::nullopt;
    // A backward search takes the frame before the current one as its first reference. Started on
    // the first frame of a take, it therefore looks past the break just behind it.
    if (!forward)
        --n;
    std::vector<BYTE> frame(start.flags.pal ? kPalFrameBytes : kNtscFrameBytes);
    BreakRule rule(start.flags);
    for (;;) {
        if (forward && n >= count)
            return count - 1;
        if (!forward && n <= 0)
            return 0;
        if (io.PumpOne())
            return std::nullopt;
        // Going backwards, the break shows on the last frame of the earlier take, so the result is
        // one further on: a break seen at 60 returns 61. Forwards, the frame read is already the
        // first of the new take.
        if (io.ReadFrame(n, frame.data(), true) && rule.Break(frame.data()))
            return forward || n >= count - 1 ? n : n + 1;
        io.Status(StatusLine("index", n, start.flags));
        n += forward ? 1 : -1;
    }
}

std::optional<LONG> SearchScene(SearchIo& io, const SearchStart& start, bool forward)
{
    const LONG count = start.count;
    LONG i = start.current;
    if (count <= 0 || i < 0 || i >= count)
        return std::nullopt;
    std::vector<BYTE> frame(start.flags.pal ? kPalFrameBytes : kNtscFrameBytes);
    media::SceneDetector detector;
    // The current frame only gives the detector its starting picture, so the answer is dropped.
    if (io.ReadFrame(i, frame.data(), false))
        detector.Detect(frame.data(), start.flags.pal, kSceneSensitivity);
    for (i += forward ? 1 : -1; forward ? i < count : i >= 0; i += forward ? 1 : -1) {
        io.Status(StatusLine("scene", i, start.flags));
        if (io.ReadFrame(i, frame.data(), false) && detector.Detect(frame.data(), start.flags.pal, kSceneSensitivity))
            return forward ? i : (i > 0 ? i + 1 : 0);
        if (io.PumpOne())
            return std::nullopt;
    }
    // Running off the clip finds nothing here, whereas SearchIndex then returns the first or last
    // frame.
    return std::nullopt;
}

} // namespace kovideo
