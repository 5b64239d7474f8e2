// The timeline window's geometry without a display: rows and their bands,
// the time scale, frames to window x and back, the scroll position rule,
// mouse areas, tick marks, header buttons and the level curve's clipping.
// The window keeps one and draws and hit-tests by it.
#pragma once

#include "platform/wintypes.h"
#include "suite/timelinetrack.h"

#include <QRect>

#include <optional>
#include <vector>

namespace koedit {

// Header column, top band and film strip.
inline constexpr int kHeaderWidth = 65;
inline constexpr int kFilmTop = 36;
inline constexpr int kScaleBandHeight = 30;
inline constexpr int kTrackHidden = -1000;
// Scale slider positions: 1 to 9 fixed steps, 10 fitted.
inline constexpr int kFitScalePosition = 10;

// A vertical band of a row: top and bottom inclusive.
struct RowBand {
    int top = 0, bottom = 0;
    bool Contains(int y) const { return y >= top && y <= bottom; }
};

// Where a mouse point lies.
struct MouseArea {
    enum Kind { kHeader, kScale, kFilmStrip, kTrack, kNone } kind = kNone;
    int track = -1;
};

// One tick mark: x from y 0 to bottom.
struct Tick {
    int x = 0, bottom = 0;
};

// A level segment after clipping to the visible frames: end points in
// window coordinates; endVisible when the segment's end lies in view.
struct LevelSegment {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool endVisible = false;
    bool operator==(const LevelSegment&) const = default;
};

class TimelineGeometry {
public:
    explicit TimelineGeometry(bool pal);

    bool Pal() const { return pal_; }
    int FramesPerSecond() const { return pal_ ? 25 : 30; }
    DWORD FrameSize() const { return pal_ ? 144000 : 120000; }

    // Cell width, thumbnail height, label inset and track top of the size.
    void SetSmallDisplay(bool small);
    bool SmallDisplay() const { return small_; }
    // The view hides the film strip: the rows start at 30.
    void SetFilmStrip(bool shown);
    bool FilmStrip() const { return filmStrip_; }
    void SetFixedMainAV(bool fixed) { fixedMainAV_ = fixed; }
    // 0 to 4 rows scrolled off the top (kept in range).
    void SetTrackScroll(int rows);
    int TrackScroll() const { return trackScroll_; }

    int CellWidth() const { return cellWidth_; }
    int ThumbHeight() const { return thumbHeight_; }
    int LabelInset() const { return labelInset_; }
    int TracksTop() const { return tracksTop_; }

    // The client width sets the cells across and the track area's right
    // end (the left edge of the track scroll bar). The whole cells, the
    // position slider's page size.
    int UpdateVisibleCells(int clientWidth, int scrollBarWidth);
    int VisibleCells() const { return visibleCells_; }
    bool LastCellPartial() const { return lastCellPartial_; }
    int TrackRight() const { return trackRight_; }

    DWORD FramesPerCell() const { return framesPerCell_; }
    void SetFramesPerCell(DWORD step) { framesPerCell_ = step ? step : 1; }
    DWORD FirstFrame() const { return firstFrame_; }
    void SetFirstFrame(DWORD frame) { firstFrame_ = frame; }

    // Row top for the scroll and the fixed Main AV option; kTrackHidden for
    // a row scrolled away. The transition band shares Main AV's row.
    int TrackTop(int track) const;
    // 0 for a frame left of the strip or past its last cell.
    int FrameToX(DWORD frame) const;
    DWORD XToFrame(int x) const;
    DWORD AlignToScale(DWORD frame) const { return framesPerCell_ * (frame / framesPerCell_); }
    DWORD LastVisibleFrame() const { return XToFrame(trackRight_ - 1); }
    bool Visible(DWORD frame) const { return frame >= firstFrame_ && frame <= LastVisibleFrame(); }

    // The scroll position rule: wanted first frame (-1 none), current frame.
    void ApplyScrollRule(LONG wanted, DWORD current);

    // Entry boxes and hit bands of a row (T-relative values added), for an
    // entry inside a transition on Main AV.
    RowBand EntryBand(int track, bool insideTransition = false) const;
    RowBand HitBand(int track) const;
    // The on-screen box of an item from start for length frames.
    QRect EntryRect(int track, DWORD start, DWORD length, bool insideTransition = false) const;
    // Left and right of an item [start, end) clipped to the track area.
    int ItemLeft(DWORD start) const;
    int ItemRight(DWORD end) const;
    MouseArea AreaAt(int x, int y) const;

    // Tick marks of cell i.
    std::vector<Tick> CellTicks(int cell) const;

    // Header button k (1 Insert AV, 2 Ex Audio1, 3 Ex Audio2).
    bool HitHeaderButton(int item, int x, int y) const;
    static int HeaderButtonTrack(int item) { return item == 1 ? kTrackInsertAV : item == 2 ? kTrackExAudio1 : kTrackExAudio2; }

    // A level's y in a box whose top is top: 100 at top + 21, 0 at top + 41.
    static int LevelY(int top, int level) { return top + 41 - level / 5; }
    // The segment from (f0, l0) to (f1, l1) clipped to visFirst .. visLast;
    // nothing when it lies outside.
    std::optional<LevelSegment> ClipLevelSegment(LONG f0, int l0, LONG f1, int l1, int top, DWORD visFirst,
                                                 DWORD visLast) const;

    // ---- Time scale ----
    // Frames per cell of slider position 1 to 9; 0 for 10 (fit).
    static DWORD StepOfPosition(int position, int fps);
    // The slider position of a step: 10 for any step not in the table.
    static int PositionOfStep(DWORD step, int fps);
    // "1 frm" ... "1 min"; empty for a step not in the table.
    static const char* ScaleLabel(DWORD step, int fps);
    // A click in the scale label area at x: the slider position it picks.
    static int PositionOfLabelClick(int x);
    // Fit: frames per cell so that the sequence end fits in the cells.
    DWORD FitStep(LONG sequenceEnd) const;
    // The scale command of a menu id (ID_SCALE_1_FRAME ...); 0 for another id,
    // kFitScalePosition for 32827.
    static int PositionOfCommand(UINT command);

private:
    bool pal_;
    bool small_ = false;
    bool filmStrip_ = true;
    bool fixedMainAV_ = false;
    int trackScroll_ = 0;
    int cellWidth_ = 120, thumbHeight_ = 80, labelInset_ = 6, tracksTop_ = 118;
    int visibleCells_ = 0;
    bool lastCellPartial_ = false;
    int trackRight_ = kHeaderWidth;
    DWORD framesPerCell_ = 1;
    DWORD firstFrame_ = 0;
};

} // namespace koedit
