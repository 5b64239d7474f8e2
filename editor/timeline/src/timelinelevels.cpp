// The audio level rubber band of the timeline's audio rows: the edge
// handles and points of an entry's level curve dragged with the mouse, a
// point added by a press on the line, and the whole curve of one entry or of
// every entry of a row shifted with Shift (and Ctrl).
#include "koedit/timelinewindow.h"

#include "timelineids.h"

#include <cstdio>

namespace koedit {

namespace {

// HitLevelHandle answers with a point's index from 0 up, -1 for the line itself, kStartLevelPoint
// or kEndLevelPoint for the ends, or this for no hit.
constexpr int kNoHandle = -4;
constexpr int kTolerance = 2;

// The format has to hold exactly one %d, since value is the only argument; a text over 63
// characters is cut.
std::string LevelText(const char* format, int value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// A main entry on a transition's lower side has its box 6 pixels further down, and its level line
// has to move along with the box.
int TimelineWindow::LevelBandTop(int track, LONG entry) const
{
    const bool lower = track == kTrackMainAV && m_sequence.GetEntryTransitionSide(entry) != 0;
    return geometry_.EntryBand(track, lower).top;
}

// Tests the ends first, then the points, then the line, so that a press where they overlap takes
// an existing handle instead of adding a point.
int TimelineWindow::HitLevelHandle(int x, int y, LONG entry, int track)
{
    const auto e = m_sequence.GetRowEntry(track, entry);
    if (!e || e->generated || !e->levels)
        return kNoHandle;
    const int top = LevelBandTop(track, entry);
    const TimelineGeometry& g = geometry_;
    // Visibility is checked first because FrameToX gives 0 for a frame out of view, which is no
    // position to compare with.
    const auto near = [&](LONG frame, int level) {
        return frame >= 0 && Visible(frame) && std::abs(g.FrameToX(static_cast<DWORD>(frame)) - x) <= kTolerance &&
               std::abs(TimelineGeometry::LevelY(top, level) - y) <= kTolerance;
    };
    const LONG row = ExRow(track);
    WORD startLevel = 100, endLevel = 100;
    DWORD count = 0;
    if (track == kTrackMainAV) {
        m_sequence.GetMainEdgeLevels(entry, &startLevel, &endLevel);
        count = m_sequence.GetMainLevelPointCount(entry);
    } else if (track == kTrackInsertAV) {
        m_sequence.GetInsertEdgeLevels(entry, &startLevel, &endLevel);
        count = m_sequence.GetInsertLevelPointCount(entry);
    } else {
        m_sequence.GetExAudioEdgeLevels(row, entry, &startLevel, &endLevel);
        count = m_sequence.GetExAudioLevelPointCount(row, entry);
    }
    if (near(e->start, startLevel))
        return kStartLevelPoint;
    if (near(e->start + static_cast<LONG>(e->duration) - 1, endLevel))
        return kEndLevelPoint;
    for (DWORD k = 0; k < count; ++k) {
        LONG frame = 0;
        const WORD level = track == kTrackMainAV     ? m_sequence.GetMainLevelPoint(entry, k, &frame)
                           : track == kTrackInsertAV ? m_sequence.GetInsertLevelPoint(entry, k, &frame)
                                                     : m_sequence.GetExAudioLevelPoint(row, entry, k, &frame);
        if (near(frame, level))
            return static_cast<int>(k);
    }
    // No handle is near, but the press may still be on the line between them: the level at the
    // frame under x is compared by height only.
    const auto f = static_cast<LONG>(g.XToFrame(x));
    if (!Visible(f))
        return kNoHandle;
    const WORD here = track == kTrackMainAV     ? m_sequence.GetMainLevelAtFrame(f)
                      : track == kTrackInsertAV ? m_sequence.GetInsertLevelAtFrame(f)
                                                : m_sequence.GetExAudioLevelAtFrame(row, f);
    return std::abs(TimelineGeometry::LevelY(top, here) - y) <= kTolerance ? -1 : kNoHandle;
}

// Records the row, entry and handle as a press does, but starts no drag and captures nothing. On a
// miss the earlier values stay.
bool TimelineWindow::HitLevelForMenu(QPoint point)
{
    if (!HasTimeline() || point.x() <= kHeaderWidth)
        return false;
    const MouseArea area = geometry_.AreaAt(point.x(), point.y());
    if (area.kind != MouseArea::kTrack || area.track > kTrackExAudio2)
        return false;
    const LONG entry = EntryAt(area.track, static_cast<LONG>(geometry_.XToFrame(point.x())));
    const int hit = entry < 0 ? kNoHandle : HitLevelHandle(point.x(), point.y(), entry, area.track);
    if (hit == kNoHandle)
        return false;
    m_pressTrack = area.track;
    m_levelEntry = entry;
    m_levelPoint = hit;
    return true;
}

// Starts one of two drags on a hit: with Shift the whole curve is offset, otherwise a single point
// or end is moved, after a press on the bare line has added a point. A false result means that no
// drag began.
bool TimelineWindow::BeginLevelPress(int x, int y, int track, LONG entry, Qt::KeyboardModifiers mods)
{
    const int hit = HitLevelHandle(x, y, entry, track);
    if (hit == kNoHandle)
        return false;
    const int top = LevelBandTop(track, entry);
    const LONG row = ExRow(track);
    m_levelEntry = entry;
    m_pressTrack = track;
    // Taken before a point can be added below, so that it holds the row as it was before the
    // press.
    m_levelsAtPress = RowLevels(track);
    captured_ = true;
    if (mods & Qt::ShiftModifier) {
        m_levelPoint = -1;
        m_dragMode = kDragLevelOffset;
        // Unclamped, like the level LevelDragMove compares it with, so the offset starts at 0 and
        // changes by 5 for each pixel.
        m_levelAtPress = static_cast<std::int16_t>(LevelAtY(top, y, false));
        m_offsetAll = mods & Qt::ControlModifier;
        // Reads m_offsetAll, m_pressTrack and m_levelEntry, so all three have to be set by now.
        SnapshotLevels();
        host_->SetStatusText(LevelText("Modify Level : +%d%%", 0));
        SetCursorId(m_offsetAll ? kCursorLevelOffsetAll : kCursorLevelOffset);
        m_cursorShape = kDragLevelOffset;
        return true;
    }
    LONG point = hit;
    // -1 is the line: a point is created under the mouse and the drag goes on with its index. A
    // negative result releases the capture and ends the press.
    if (hit == -1) {
        const auto f = static_cast<LONG>(geometry_.XToFrame(x));
        const auto level = static_cast<WORD>(LevelAtY(top, y, true));
        point = track == kTrackMainAV     ? m_sequence.SetMainLevelAtFrame(f, level)
                : track == kTrackInsertAV ? m_sequence.SetInsertLevelAtFrame(f, level)
                                          : m_sequence.SetExAudioLevelAtFrame(row, f, level);
        if (point < 0) {
            captured_ = false;
            return false;
        }
    }
    m_levelPoint = point;
    // Fetched once any new point is in place, since the index refers to the curve that includes
    // it. LevelDragMove keeps the point strictly between these two frames.
    if (track == kTrackMainAV)
        m_sequence.GetMainLevelSegment(entry, point, &m_levelMin, &m_levelMax);
    else if (track == kTrackInsertAV)
        m_sequence.GetInsertLevelSegment(entry, point, &m_levelMin, &m_levelMax);
    else
        m_sequence.GetExAudioLevelSegment(row, entry, point, &m_levelMin, &m_levelMax);
    m_dragMode = kDragLevelPoint;
    update();
    const WORD level = track == kTrackMainAV     ? m_sequence.GetMainLevelPointLevel(entry, point)
                       : track == kTrackInsertAV ? m_sequence.GetInsertLevelPointLevel(entry, point)
                                                 : m_sequence.GetExAudioLevelPointLevel(row, entry, point);
    host_->SetStatusText(LevelText("Audio Level : %d%%", level));
    SetCursorId(kCursorLevelPoint);
    m_cursorShape = kDragLevelPoint;
    return true;
}

void TimelineWindow::LevelDragMove(int x, int y, Qt::KeyboardModifiers mods)
{
    const int top = LevelBandTop(m_pressTrack, m_levelEntry);
    const LONG row = ExRow(m_pressTrack);
    if (m_dragMode == kDragLevelPoint) {
        // Beyond a neighbour the whole move is dropped, level included; with limits of 40 and 60
        // the point can reach frames 41 to 59.
        const auto f = static_cast<LONG>(geometry_.XToFrame(x));
        // A point stays between its neighbours; the edges move only in level.
        if (m_levelPoint >= 0 && !(m_levelMin < f && f < m_levelMax))
            return;
        // Shift held during a point drag sets the level to exactly 100; otherwise the clamp to 0
        // to 200 keeps a negative level out of the WORD.
        const auto level = static_cast<WORD>((mods & Qt::ShiftModifier) ? 100 : LevelAtY(top, y, true));
        // The point the press found, kept between its neighbours: the engine takes it.
        if (m_pressTrack == kTrackMainAV)
            (void)m_sequence.SetMainLevelPoint(m_levelEntry, m_levelPoint, f, level);
        else if (m_pressTrack == kTrackInsertAV)
            (void)m_sequence.SetInsertLevelPoint(m_levelEntry, m_levelPoint, f, level);
        else
            (void)m_sequence.SetExAudioLevelPoint(row, m_levelEntry, m_levelPoint, f, level);
        update();
        host_->SetStatusText(LevelText("Audio Level : %d%%", level));
        host_->MarkModified();
        return;
    }
    // Always from the levels of the press, so that going back restores them;
    // the entries are those the press found, which the engine takes.
    const LONG delta = LevelAtY(top, y, false) - m_levelAtPress;
    // Has to match the first entry in SnapshotLevels, because the snapshots carry no entry number
    // and are counted off in order.
    LONG entry = m_offsetAll ? 0 : m_levelEntry;
    for (const std::vector<WORD>& snapshot : m_levelSnapshots) {
        if (m_pressTrack == kTrackMainAV)
            (void)m_sequence.OffsetMainLevels(entry, delta, snapshot);
        else if (m_pressTrack == kTrackInsertAV)
            (void)m_sequence.OffsetInsertLevels(entry, delta, snapshot);
        else
            (void)m_sequence.OffsetExAudioLevels(row, entry, delta, snapshot);
        ++entry;
    }
    update();
    // A negative number brings its own sign, so only the other format has a plus.
    host_->SetStatusText(
        LevelText(delta < 0 ? "Modify Level : %d%%" : "Modify Level : +%d%%", static_cast<int>(delta)));
    host_->MarkModified();
}

// The result holds the start level, the end level and then the level of each point. The frames
// list gets only the points' frames, appended to what it already holds, so one passed in empty
// ends up two shorter than the result.
std::vector<WORD> TimelineWindow::EntryLevels(int track, LONG entry, std::vector<LONG>* frames) const
{
    const CMltAvi& engine = m_sequence;
    const LONG row = ExRow(track);
    std::vector<WORD> levels(2);
    DWORD count = 0;
    if (track == kTrackMainAV) {
        engine.GetMainEdgeLevels(entry, &levels[0], &levels[1]);
        count = engine.GetMainLevelPointCount(entry);
    } else if (track == kTrackInsertAV) {
        engine.GetInsertEdgeLevels(entry, &levels[0], &levels[1]);
        count = engine.GetInsertLevelPointCount(entry);
    } else {
        engine.GetExAudioEdgeLevels(row, entry, &levels[0], &levels[1]);
        count = engine.GetExAudioLevelPointCount(row, entry);
    }
    for (DWORD k = 0; k < count; ++k) {
        LONG frame = 0;
        levels.push_back(track == kTrackMainAV     ? engine.GetMainLevelPoint(entry, k, &frame)
                         : track == kTrackInsertAV ? engine.GetInsertLevelPoint(entry, k, &frame)
                                                   : engine.GetExAudioLevelPoint(row, entry, k, &frame));
        if (frames)
            frames->push_back(frame);
    }
    return levels;
}

// Flattens a row into one list: for each entry the number of levels, the levels, then the point
// frames. An entry with both ends at 100 and a point of 50 at frame 40 gives 3, 100, 100, 50, 40.
std::vector<LONG> TimelineWindow::RowLevels(int track) const
{
    std::vector<LONG> all;
    const auto count = static_cast<LONG>(m_sequence.GetRowEntryCount(track));
    for (LONG entry = 0; entry < count; ++entry) {
        std::vector<LONG> frames;
        const std::vector<WORD> levels = EntryLevels(track, entry, &frames);
        all.push_back(static_cast<LONG>(levels.size()));
        all.insert(all.end(), levels.begin(), levels.end());
        all.insert(all.end(), frames.begin(), frames.end());
    }
    return all;
}

void TimelineWindow::SnapshotLevels()
{
    const LONG first = m_offsetAll ? 0 : m_levelEntry;
    // The count is cast before the subtraction, so an empty row gives -1 and the loop takes no
    // snapshot.
    const LONG last = m_offsetAll ? static_cast<LONG>(m_sequence.GetRowEntryCount(m_pressTrack)) - 1 : m_levelEntry;
    m_levelSnapshots.clear();
    for (LONG entry = first; entry <= last; ++entry)
        m_levelSnapshots.push_back(EntryLevels(m_pressTrack, entry, nullptr));
}

} // namespace koedit
