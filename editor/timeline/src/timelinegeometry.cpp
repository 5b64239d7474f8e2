/*
 * Maps between sequence frames and window pixels and lays out the timeline's rows, scale ticks and
 * hit areas. FrameToX and XToFrame convert horizontally from the first frame, the frames per cell
 * and the cell width; TrackTop places the rows from the scroll position and the film strip
 * setting. UpdateVisibleCells has to run after a change of the window or cell width, since
 * FrameToX treats frames beyond the counted cells as out of view.
 */
#include "koedit/commandids.h"
#include "koedit/timelinegeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace koedit {

namespace {

// Rows top to bottom with their heights.
constexpr int kRowOrder[] = {kTrackMainAV, kTrackInsertAV, kTrackTitle, kTrackExAudio1, kTrackExAudio2};
constexpr int kRowHeight[] = {77, 47, 27, 47, 47};
constexpr int kMaxTrackScroll = 4;

struct ScaleStep {
    int seconds;   // 0: frames
    int frames;    // with seconds 0
    const char* label;
};
// Slider positions 1 to 9.
constexpr ScaleStep kScaleSteps[] = {{0, 1, "1 frm"},   {0, 10, "10 frm"},  {1, 0, "1 sec"},
                                     {2, 0, "2 sec"},   {5, 0, "5 sec"},    {10, 0, "10 sec"},
                                     {15, 0, "15 sec"}, {30, 0, "30 sec"},  {60, 0, "1 min"}};

struct ScaleCommand {
    UINT command;
    int position;
};
// Position 4, the 2 second step, has neither a command here nor a label zone below.
constexpr ScaleCommand kScaleCommands[] = {
    {ID_SCALE_1_FRAME, 1}, {ID_SCALE_10_FRAMES, 2}, {ID_SCALE_1_SEC, 3},
    {ID_SCALE_5_SEC, 5},   {ID_SCALE_10_SEC, 6},    {ID_SCALE_15_SEC, 7},
    {ID_SCALE_30_SEC, 8},  {ID_SCALE_1_MIN, 9},     {ID_SCALE_FIT, kFitScalePosition}};

// The right end of each label-click zone and the position it picks.
struct LabelZone {
    int lastX;
    int position;
};
constexpr LabelZone kLabelZones[] = {{12, 1}, {18, 2}, {24, 3}, {30, 5}, {35, 6}, {40, 7}, {46, 8}, {51, 9}};

LONG Interpolate(LONG f0, LONG l0, LONG f1, LONG l1, LONG at)
{
    if (f1 == f0)
        return l0;
    // Both branches multiply non-negative values while at lies between f0 and f1, so the division
    // rounds down whether the line rises or falls: 0 to 100 over 3 frames gives 33 at frame 1, and
    // 100 to 0 gives 66.
    if (l1 >= l0)
        return l0 + (l1 - l0) * (at - f0) / (f1 - f0);
    return l1 + (l0 - l1) * (f1 - at) / (f1 - f0);
}

} // namespace

TimelineGeometry::TimelineGeometry(bool pal) : pal_(pal) { SetSmallDisplay(false); }

void TimelineGeometry::SetSmallDisplay(bool small)
{
    small_ = small;
    cellWidth_ = small ? 60 : 120;
    labelInset_ = small ? 3 : 6;
    thumbHeight_ = small ? (pal_ ? 48 : 40) : (pal_ ? 96 : 80);
    // Without the film strip the rows start where SetFilmStrip put them, at the scale band's
    // height, and the display size must not move them.
    if (filmStrip_)
        tracksTop_ = small ? (pal_ ? 87 : 79) : (pal_ ? 134 : 118);
}

void TimelineGeometry::SetFilmStrip(bool shown)
{
    filmStrip_ = shown;
    if (shown)
        SetSmallDisplay(small_);
    else
        tracksTop_ = kScaleBandHeight;
}

void TimelineGeometry::SetTrackScroll(int rows) { trackScroll_ = std::clamp(rows, 0, kMaxTrackScroll); }

int TimelineGeometry::UpdateVisibleCells(int clientWidth, int scrollBarWidth)
{
    const int w = std::max(0, clientWidth - kHeaderWidth);
    // 500 pixels of 120 pixel cells count as 5 visible cells, the last one partial, while the
    // return value is the 4 whole ones.
    visibleCells_ = w / cellWidth_;
    lastCellPartial_ = w % cellWidth_ != 0;
    if (lastCellPartial_)
        ++visibleCells_;
    trackRight_ = clientWidth - scrollBarWidth;
    return visibleCells_ - (lastCellPartial_ ? 1 : 0);
}

int TimelineGeometry::TrackTop(int track) const
{
    const auto* at = std::find(std::begin(kRowOrder), std::end(kRowOrder), track);
    if (at == std::end(kRowOrder) || trackScroll_ > kMaxTrackScroll)
        return kTrackHidden;
    const int row = static_cast<int>(at - std::begin(kRowOrder));
    // Main AV stays put with the fixed option; at most three rows below it
    // scroll away then.
    const int firstShown = fixedMainAV_ ? 1 + std::min(trackScroll_, 3) : trackScroll_;
    if (fixedMainAV_ && row == 0)
        return tracksTop_;
    if (row < firstShown)
        return kTrackHidden;
    // At scroll 1 the title row lies at tracksTop_ + 47, below the insert row, or at tracksTop_ +
    // 77, right below a fixed main row.
    int top = tracksTop_ + (fixedMainAV_ ? kRowHeight[0] : 0);
    for (int r = firstShown; r < row; ++r)
        top += kRowHeight[r];
    return top;
}

int TimelineGeometry::FrameToX(DWORD frame) const
{
    const DWORD s = framesPerCell_;
    const auto w = static_cast<DWORD>(cellWidth_);
    // Computed in 64 bits so that a large step cannot wrap the end of the view. Outside the view
    // the result is 0, which ItemRight and EntryRect test for; a step of 0 also ends here, before
    // the divisions.
    const std::uint64_t end = firstFrame_ + static_cast<std::uint64_t>(s) * static_cast<DWORD>(visibleCells_);
    if (frame < firstFrame_ || frame >= end)
        return 0;
    const DWORD d = frame - firstFrame_;
    int x = kHeaderWidth + static_cast<int>((d / s) * w);
    // With 120 pixel cells, frame offset 450 at 300 frames per cell is one cell plus 150 / 2.5 =
    // 60 pixels.
    if (s > w)
        x += static_cast<int>(std::trunc((d % s) / (static_cast<double>(s) / w)));
    else if (s >= 2)
        x += static_cast<int>(std::trunc((d % s) * (static_cast<double>(w) / s)));
    return x;
}

// Inverts FrameToX, but both truncate: at 7 frames in a 120 pixel cell, frame 1 lies at pixel 17,
// which maps back to frame 0. An x left of the rows can give a frame before the view, though not
// below 0, and no right limit is applied.
DWORD TimelineGeometry::XToFrame(int x) const
{
    const std::int64_t a = x - kHeaderWidth;
    const std::int64_t w = cellWidth_;
    const std::int64_t s = framesPerCell_;
    std::int64_t f = static_cast<std::int64_t>(firstFrame_) + (a / w) * s;
    if (s > 1) {
        const double rest = static_cast<double>(a % w);
        f += s > w ? static_cast<std::int64_t>(std::trunc(static_cast<double>(s) / w * rest))
                   : static_cast<std::int64_t>(std::trunc(rest / (static_cast<double>(w) / s)));
    }
    return f < 0 ? 0 : static_cast<DWORD>(f);
}

void TimelineGeometry::ApplyScrollRule(LONG wanted, DWORD current)
{
    if (wanted != -1) {
        firstFrame_ = static_cast<DWORD>(wanted);
        if (current >= firstFrame_ && current <= LastVisibleFrame())
            return;
    }
    // The current frame lands about in the middle.
    firstFrame_ = AlignToScale(current);
    // The span is measured from the new firstFrame_, on which LastVisibleFrame depends. The
    // comparison keeps the unsigned subtraction from wrapping: a first frame of 50 with half 75
    // gives 0.
    const DWORD half = (LastVisibleFrame() - firstFrame_) >> 1;
    firstFrame_ = half < firstFrame_ ? AlignToScale(firstFrame_ - half) : 0;
}

RowBand TimelineGeometry::EntryBand(int track, bool insideTransition) const
{
    // Transitions have no row of their own in kRowOrder and are placed within the main row.
    const int t = TrackTop(track == kTrackTransitions ? kTrackMainAV : track);
    switch (track) {
    case kTrackMainAV: return insideTransition ? RowBand{t + 12, t + 54} : RowBand{t + 6, t + 48};
    case kTrackTransitions: return {t + 59, t + 74};
    case kTrackTitle: return {t + 3, t + 25};
    default: return {t + 3, t + 45};
    }
}

RowBand TimelineGeometry::HitBand(int track) const
{
    const int t = TrackTop(track == kTrackTransitions ? kTrackMainAV : track);
    switch (track) {
    // One band stretches over both the normal box and the one lowered by 6 pixels inside a
    // transition.
    case kTrackMainAV: return {t + 6, t + 53};
    case kTrackTransitions: return {t + 59, t + 74};
    case kTrackTitle: return {t + 3, t + 24};
    default: return {t + 3, t + 44};
    }
}

int TimelineGeometry::ItemLeft(DWORD start) const { return FrameToX(std::max(start, firstFrame_)); }

int TimelineGeometry::ItemRight(DWORD end) const
{
    if (end > LastVisibleFrame())
        return trackRight_;
    const int x = FrameToX(end);
    return x == 0 || x > trackRight_ ? trackRight_ : x;
}

QRect TimelineGeometry::EntryRect(int track, DWORD start, DWORD length, bool insideTransition) const
{
    RowBand band = EntryBand(track, insideTransition);
    if (track == kTrackTitle)
        band.bottom = band.top + 21; // the selection stops above the box's bottom line
    const int left = ItemLeft(start);
    const DWORD end = start + length;
    int right = trackRight_;
    if (end < LastVisibleFrame()) {
        const int x = FrameToX(end);
        if (x != 0 && x < trackRight_)
            right = x;
    }
    return QRect(QPoint(left, band.top), QPoint(right - 1, band.bottom - 1));
}

MouseArea TimelineGeometry::AreaAt(int x, int y) const
{
    if (x <= kHeaderWidth)
        return {MouseArea::kHeader, -1};
    // The last row stays shown at each scroll position SetTrackScroll allows, so its top is a real
    // coordinate here; other rows can be hidden, which the loop below checks.
    if (y < kFilmTop || y > TrackTop(kTrackExAudio2) + 50)
        return {MouseArea::kScale, -1};
    if (y < tracksTop_)
        return {MouseArea::kFilmStrip, -1};
    for (int track : {kTrackMainAV, kTrackTransitions, kTrackInsertAV, kTrackTitle, kTrackExAudio1, kTrackExAudio2}) {
        const int row = track == kTrackTransitions ? kTrackMainAV : track;
        if (TrackTop(row) != kTrackHidden && HitBand(track).Contains(y))
            return {MouseArea::kTrack, track};
    }
    return {MouseArea::kNone, -1};
}

std::vector<Tick> TimelineGeometry::CellTicks(int cell) const
{
    const int w = cellWidth_;
    const auto s = static_cast<int>(std::min<DWORD>(framesPerCell_, 0x7FFFFFFF));
    const int left = kHeaderWidth + cell * w;
    std::vector<Tick> ticks{{left, small_ ? 30 : 16}};
    if (s == 1)
        return ticks;
    // Frame ticks need at least 4 pixels each, otherwise the cell gets ten even divisions: 30
    // frames in 60 pixels would be 2 apart, so ticks fall every 6 instead. The division needs
    // framesPerCell_ to be at least 1.
    int e = w / s, n = s;
    if (e <= 3) {
        e = w / 10;
        n = 10;
    }
    // The width is no multiple of the frame count, as with 25 frames in 120 pixels, so the ticks
    // come from FrameToX to lie on the frames.
    if (e * n < w && s >= 2) {
        const DWORD first = firstFrame_ + static_cast<DWORD>(cell) * framesPerCell_;
        for (int k = 1; k < s; ++k)
            ticks.push_back({FrameToX(first + static_cast<DWORD>(k)), 8});
    } else {
        for (int k = 1; k < n; ++k)
            ticks.push_back({left + k * e, 8});
    }
    return ticks;
}

bool TimelineGeometry::HitHeaderButton(int item, int x, int y) const
{
    const int t = TrackTop(HeaderButtonTrack(item));
    return t != kTrackHidden && x >= 1 && x < 59 && y >= t + 2 && y < t + 45;
}

std::optional<LevelSegment> TimelineGeometry::ClipLevelSegment(LONG f0, int l0, LONG f1, int l1, int top,
                                                                DWORD visFirst, DWORD visLast) const
{
    const auto first = static_cast<LONG>(visFirst), last = static_cast<LONG>(visLast);
    if (f1 < first || f0 > last)
        return std::nullopt;
    LevelSegment seg;
    LONG startLevel = l0, endLevel = l1;
    if (f0 < first) {
        // Both ends interpolate on the unclipped line, so clipping one does not bend the other:
        // 100 to 200 over frames 0 to 100 enters a view starting at 50 with level 150.
        startLevel = Interpolate(f0, l0, f1, l1, first);
        seg.x0 = FrameToX(visFirst);
    } else {
        seg.x0 = FrameToX(static_cast<DWORD>(f0));
    }
    if (f1 > last) {
        endLevel = Interpolate(f0, l0, f1, l1, last);
        seg.x1 = trackRight_;
    } else {
        seg.x1 = FrameToX(static_cast<DWORD>(f1));
        seg.endVisible = true;
    }
    seg.y0 = LevelY(top, static_cast<int>(startLevel));
    seg.y1 = LevelY(top, static_cast<int>(endLevel));
    return seg;
}

DWORD TimelineGeometry::StepOfPosition(int position, int fps)
{
    if (position < 1 || position > 9)
        return 0;
    const ScaleStep& step = kScaleSteps[position - 1];
    return static_cast<DWORD>(step.seconds ? step.seconds * fps : step.frames);
}

int TimelineGeometry::PositionOfStep(DWORD step, int fps)
{
    // The lowest match wins, so at 10 frames per second a step of 10 gives position 2, not 3.
    for (int p = 1; p <= 9; ++p)
        if (StepOfPosition(p, fps) == step)
            return p;
    return kFitScalePosition;
}

const char* TimelineGeometry::ScaleLabel(DWORD step, int fps)
{
    const int p = PositionOfStep(step, fps);
    return p == kFitScalePosition ? "" : kScaleSteps[p - 1].label;
}

int TimelineGeometry::PositionOfLabelClick(int x)
{
    for (const LabelZone& zone : kLabelZones)
        if (x <= zone.lastX)
            return zone.position;
    return kFitScalePosition;
}

int TimelineGeometry::PositionOfCommand(UINT command)
{
    for (const ScaleCommand& c : kScaleCommands)
        if (c.command == command)
            return c.position;
    return 0;
}

DWORD TimelineGeometry::FitStep(LONG sequenceEnd) const
{
    int n = visibleCells_;
    // A partial last cell is left out so that the sequence fits the whole ones, and the division
    // rounds up: 1001 frames over 4 cells give 251.
    if (n > 1 && lastCellPartial_)
        --n;
    if (n <= 0 || sequenceEnd <= 0)
        return 1;
    return std::max<DWORD>(1, static_cast<DWORD>((sequenceEnd + n - 1) / n));
}

} // namespace koedit
