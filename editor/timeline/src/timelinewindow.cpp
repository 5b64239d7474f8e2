// The timeline window: construction, layout, the time scale and painting.
#include "koedit/commandids.h"
#include "koedit/editorprofile.h"
#include "koedit/timelinewindow.h"

#include "kovacore/kovaapi.h"
#include "media/dvglobals.h"
#include "platform/profile.h"
#include "platform/qtwindow.h"
#include "platform/ui/controls.h"
#include "suite/clipkind.h"
#include "suite/edge.h"
#include "suite/timecodetext.h"
#include "timelinecolors.h"
#include "timelineids.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace koedit {

namespace {

constexpr DWORD kAdjustPal = 257;
constexpr UINT kDeviceNotice = 0x7FFF;
// Size of m_cellBitmaps. CellThumbnail and DrawCells check their index against it, so a window
// wide enough for more than 60 cells leaves the cells from index 60 on unpainted.
constexpr int kCellSlots = 60;

// Looks the key up in the "Config" section of kEditorProfile; a missing key gives the fallback.
int ConfigInt(const char* key, int fallback)
{
    return static_cast<int>(GetPrivateProfileInt("Config", key, fallback, kEditorProfile));
}

QFont LabelFont()
{
    QFont font("Arial");
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

} // namespace

// A null host is replaced by the window's own defaultHost_, so the rest of the code can call host_
// without a test. Only the low 16 bits of the adjustment decide the geometry's flag: a value such
// as 0x10000 counts as zero.
TimelineWindow::TimelineWindow(QWidget* parent, TimelineHost* host)
    : QWidget(parent), host_(host ? host : &defaultHost_), memory_(KdvGetCommonMem()),
      geometry_((KdvGetAdjustment(kAdjustPal) & 0xFFFF) != 0)
{
    setObjectName("TimelinePnl");
    setMouseTracking(true);
    setAcceptDrops(true);
    // Qt then leaves out the background erase before a paint, so the painting must cover the whole
    // widget itself; DrawHeaders begins with that fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Must come before SetSmallDisplay and any paint: CellThumbnail and DrawCells index up to
    // kCellSlots without asking for the vector's size.
    m_cellBitmaps.resize(kCellSlots);
    // Commands posted to the window's handle arrive here, and each gets 0 as its answer. A device
    // notice counts only while a play job runs; at other times it is dropped.
    binding_ = new QtWindowBinding(this, "TimelinePnl", [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == WM_COMMAND && (wParam == kPlayDoneCommand || wParam == kScrubDoneCommand))
            AfterPlay();
        else if (message == WM_COMMAND && wParam == ID_TIMELINE_PLAY)
            Play();
        else if (message == WM_COMMAND && wParam == kDeviceNotice && m_playJobRunning)
            FollowPlayback();
        return 0;
    });

    // The waiting steps of a scroll animation, one a turn of the loop.
    scrollTimer_ = new QTimer(this);
    // Fires once for each start, so a scroll step that wants a successor has to start the timer
    // again.
    scrollTimer_->setSingleShot(true);
    scrollTimer_->setInterval(0);
    connect(scrollTimer_, &QTimer::timeout, this, [this] { ScrollRunTick(); });

    m_scaleSlider = new ui::Trackbar(this);
    m_scaleSlider->setGeometry(0, 0, 60, 16);
    m_scaleSlider->setRange(1, kFitScalePosition);
    m_scaleSlider->setSingleStep(1);
    m_scaleSlider->setPageStep(1);
    m_scaleSlider->setValue(1);
    m_scaleSlider->scrolled = [this](WORD code, int position) { OnScaleSlider(code, position); };
    m_trackScrollBar = new QScrollBar(Qt::Vertical, this);
    // The range is set before valueChanged is connected, so setting it up does not call
    // SetTrackScroll.
    m_trackScrollBar->setRange(0, 4);
    m_trackScrollBar->setPageStep(1);
    connect(m_trackScrollBar, &QScrollBar::valueChanged, this, [this](int value) { SetTrackScroll(value); });

    geometry_.SetFixedMainAV(ConfigInt("FixedMainAV", 0) != 0);
    rippleEdit_ = ConfigInt("RippleEdit", 0) != 0;
    // The mode is held twice: rippleEdit_ colours the "Main AV" name, the sequence does the
    // editing. Both have to be set together.
    m_sequence.SetRippleMode(rippleEdit_);
    // Comes last because SetSmallDisplay uses the bitmap slots and asks the scroll bar for its
    // width, so both must exist. It also writes the value just read back to the profile.
    SetSmallDisplay(ConfigInt("TimelineSmallDsp", 0) != 0);
}

TimelineWindow::~TimelineWindow()
{
    // The members are destroyed after this body, m_sequence among them, so a job still at work on
    // it has to end first.
    m_sequence.WaitJobIdle();
}

HWND TimelineWindow::Hwnd() const { return binding_->hwnd(); }

// Stores the choice at once and empties the thumbnail slots, but starts no refresh itself. Until
// one comes, DrawCells finds null images and shows the timecodes without pictures.
void TimelineWindow::SetSmallDisplay(bool small)
{
    geometry_.SetSmallDisplay(small);
    WritePrivateProfileString("Config", "TimelineSmallDsp", small ? "1" : "0", kEditorProfile);
    // The thumbnails are rendered again at the new size by the next refresh.
    std::fill(m_cellBitmaps.begin(), m_cellBitmaps.end(), QImage());
    // The number of cells that fit is counted again from the current width and the scroll bar's,
    // since the switch may change the cell size.
    geometry_.UpdateVisibleCells(width(), m_trackScrollBar->sizeHint().width());
    update();
}

void TimelineWindow::SetFilmStripShown(bool shown)
{
    geometry_.SetFilmStrip(shown);
    update();
}

// Serves both callers and the scroll bar's own signal. Setting the bar's value emits valueChanged,
// which calls back in here; the comparison with the geometry's value ends that loop.
void TimelineWindow::SetTrackScroll(int rows)
{
    if (rows == geometry_.TrackScroll())
        return;
    geometry_.SetTrackScroll(rows);
    // The value is read back from the geometry instead of using rows, so the bar shows what the
    // geometry really holds.
    m_trackScrollBar->setValue(geometry_.TrackScroll());
    update();
}

void TimelineWindow::resizeEvent(QResizeEvent* event)
{
    const int bar = m_trackScrollBar->sizeHint().width();
    RelayoutTrackScrollBar();
    // The old count must be taken before UpdateVisibleCells replaces it; the comparison below
    // depends on it.
    const int cells = geometry_.VisibleCells();
    // Runs at every resize, with or without a timeline, since painting uses the count. The first
    // resize event carries an invalid old size and therefore starts no render.
    geometry_.UpdateVisibleCells(width(), bar);
    // A width that changes the number of cells re-renders the strip.
    if (HasTimeline() && event->oldSize().isValid() && geometry_.VisibleCells() != cells) {
        // A busy sequence is stopped here instead of refreshed.
        if (m_sequence.IsBusy())
            StopPlayback(true);
        else
            Refresh();
    }
}

// ---- Time scale ----

void TimelineWindow::SetScale(DWORD framesPerCell)
{
    // While a stop is under way the request is dropped, not queued; the slider is not synchronised
    // either.
    if (m_stopping)
        return;
    // Playback ends and the drag rectangle goes before the step changes: the rectangle is held in
    // pixels, which would mark other frames at the new scale.
    StopPlayback(false);
    SetDragRect(QRect());
    geometry_.SetFramesPerCell(framesPerCell);
    if (HasTimeline())
        Refresh(0, -1);
    // Done without a timeline too: the scale is a setting of the view, and the slider has to agree
    // with it.
    SyncScaleSlider();
    host_->MarkModified();
    update();
}

// Picks the step from the sequence's end, then seeks and refreshes. With no timeline the step
// stays as it was, and SyncScaleSlider moves the thumb back to the position that belongs to it.
void TimelineWindow::FitScale()
{
    if (m_stopping)
        return;
    StopPlayback(false);
    if (HasTimeline()) {
        geometry_.SetFramesPerCell(geometry_.FitStep(m_sequence.GetSequenceEnd()));
        SeekQuiet(CurrentFrame());
        Refresh(0, 0);
    }
    SyncScaleSlider();
    host_->MarkModified();
    update();
}

// Turns a menu command into a slider position and then takes the same way as the slider. Position
// 0 means the command is no scale command, and nothing happens.
void TimelineWindow::ScaleCommand(UINT command)
{
    const int position = TimelineGeometry::PositionOfCommand(command);
    if (position == 0)
        return;
    // The seek is made only with the sequence idle and its output state 0; otherwise the scale
    // change goes ahead without it.
    if (HasTimeline() && !m_sequence.IsBusy() && m_sequence.GetOutputState() == 0)
        SeekQuiet(CurrentFrame());
    if (position == kFitScalePosition)
        FitScale();
    else
        SetScale(TimelineGeometry::StepOfPosition(position, geometry_.FramesPerSecond()));
}

int TimelineWindow::ScaleSliderPosition() const { return m_scaleSlider->value(); }

void TimelineWindow::SyncScaleSlider()
{
    // The thumb follows the scale here, not the reverse. With the signals blocked, setValue does
    // not report the move to anything connected to the slider as if the user had made it.
    const QSignalBlocker quiet(m_scaleSlider);
    m_scaleSlider->setValue(TimelineGeometry::PositionOfStep(geometry_.FramesPerCell(), geometry_.FramesPerSecond()));
}

// The codes are those of a Windows trackbar. Thumb tracking and the end of a scroll leave the
// scale alone; every other code applies the position, which for a full change means stopping
// playback and rendering the strip again.
void TimelineWindow::OnScaleSlider(WORD code, int position)
{
    constexpr WORD kThumbTrack = 5, kEndScroll = 8, kTop = 6, kBottom = 7;
    if (code == kThumbTrack || code == kEndScroll) {
        update(0, 16, 60, 14); // only the label follows the drag
        return;
    }
    if (HasTimeline() && m_sequence.GetOutputState() == 0)
        SeekQuiet(CurrentFrame());
    // For the two end codes the position passed in is replaced: top is the first position, bottom
    // the fit position.
    if (code == kTop)
        position = 1;
    else if (code == kBottom)
        position = kFitScalePosition;
    // Keeps StepOfPosition within the slider's range, whatever position the control sent.
    position = std::clamp(position, 1, kFitScalePosition);
    if (position == kFitScalePosition)
        FitScale();
    else
        SetScale(TimelineGeometry::StepOfPosition(position, geometry_.FramesPerSecond()));
}

// ---- Painting ----

void TimelineWindow::RedrawAll()
{
    // paintEvent draws the line at the cached cursorX_, so update() alone would show it at its old
    // place.
    UpdatePositionLine();
    update();
}

// An index outside the slots gives emptyImage_, so the reference is valid for any cell. It refers
// to the slot itself: SetSmallDisplay empties the picture behind a reference still held.
const QImage& TimelineWindow::CellThumbnail(int cell) const
{
    return cell >= 0 && cell < kCellSlots ? m_cellBitmaps[static_cast<std::size_t>(cell)] : emptyImage_;
}

LONG TimelineWindow::MarkedFrame() const
{
    // While the engine steps, the frame the board shows.
    const DWORD direction = g_dvEngine.steppingIndicator;
    return direction == 1 || direction == 2 ? m_sequence.GetDisplayFrame() : CurrentFrame();
}

// An x of 0 stands for "no line", which paintEvent tests. No timeline or a negative frame gives
// that value.
void TimelineWindow::UpdatePositionLine()
{
    const LONG f = MarkedFrame();
    cursorX_ = f >= 0 && HasTimeline() ? geometry_.FrameToX(static_cast<DWORD>(f)) : 0;
}

void TimelineWindow::paintEvent(QPaintEvent*)
{
    // While the host loads, nothing is drawn and the sequence is not asked for its entries.
    if (host_->Loading())
        return;
    QPainter p(this);
    p.setFont(LabelFont());
    // The order matters: the headers fill the whole widget first, and cells and tracks are drawn
    // on top of that fill.
    DrawHeaders(p);
    DrawCells(p);
    DrawTracks(p);
    // The position line and the inverted rectangle: drawn over the picture
    // as the screen's inverse, so they never hide what lies under them.
    if (cursorX_ != 0) {
        // XOR with white flips every colour bit: a pixel 0x404040 becomes 0xBFBFBF.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(Qt::white);
        p.drawLine(cursorX_, 0, cursorX_, height() - 1);
    }
    if (!m_dragRect.isEmpty()) {
        // Inverts the pixels that are there and ignores the brush colour. Where the position line
        // crosses the rectangle it is inverted twice, back to the original, and so still stands
        // out from the inverted surroundings.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(m_dragRect, Qt::black);
    }
}

void TimelineWindow::DrawHeaders(QPainter& p)
{
    const TimelineGeometry& g = geometry_;
    p.fillRect(rect(), kBtnFace);
    const int w = width();
    const auto line = [&](int y, QColor c, int from = 0) {
        p.setPen(c);
        p.drawLine(from, y, w - 1, y);
    };
    // Shadow and highlight lie two rows apart, so two calls one row apart interlock into a
    // four-row groove: t0 + 75 and t0 + 76 give shadow on rows 75 and 76, highlight on 77 and 78.
    const auto ridge = [&](int y, int from = 0) {
        line(y, kBtnShadow, from);
        line(y + 2, kBtnHighlight, from);
    };
    if (g.FilmStrip()) {
        line(30, kBtnShadow);
        line(31, kBtnShadow);
        line(32, kBtnHighlight);
        line(33, kBtnHighlight);
    }
    line(g.TracksTop(), kBtnShadow);
    line(g.TracksTop() + 1, kBtnShadow);
    line(g.TracksTop() + 2, kBtnHighlight);
    line(g.TracksTop() + 3, kBtnHighlight);
    const int t0 = g.TrackTop(kTrackMainAV), t1 = g.TrackTop(kTrackInsertAV), t5 = g.TrackTop(kTrackTitle);
    const int t2 = g.TrackTop(kTrackExAudio1), t3 = g.TrackTop(kTrackExAudio2);
    if (t0 != kTrackHidden) {
        ridge(t0 + 75);
        ridge(t0 + 76);
        p.setPen(kBtnShadow);
        p.drawLine(64, t0 + 56, w - 1, t0 + 56);
        p.setPen(kBtnHighlight);
        p.drawLine(64, t0 + 57, w - 1, t0 + 57);
    }
    // The second number is the offset of the row's separator. The names below use the same numbers
    // as heights, so a text box ends one pixel above the line: with 47 it covers t to t + 46.
    for (auto [t, h] : {std::pair{t1, 47}, {t5, 27}, {t2, 47}, {t3, 47}}) {
        if (t == kTrackHidden)
            continue;
        line(t + h, kBtnShadow);
        line(t + h + 1, kBtnHighlight);
    }
    const int bottom = t3 + 48;
    p.setPen(kBtnShadow);
    // The header's right border takes x 60 to 63. Names, buttons and the scale label end at x 59
    // and the track lines start at 64, so a new header width has to change them all.
    p.drawLine(60, 0, 60, bottom);
    p.drawLine(61, 0, 61, bottom);
    p.setPen(kBtnHighlight);
    p.drawLine(62, 0, 62, bottom);
    p.drawLine(63, 0, 63, bottom);

    struct Name {
        const char* text;
        int top, height;
        Qt::Alignment align;
        bool white, blue;
    };
    const Name names[] = {
        {"Main AV", t0, 75, Qt::AlignCenter, false, rippleEdit_},
        {"Insert AV", t1, 47, Qt::AlignLeft | Qt::AlignVCenter, !m_sequence.IsRowEnabled(CMltAvi::kRowInsertAV), false},
        {"Title", t5, 27, Qt::AlignCenter, false, false},
        {"Ex Audio1", t2, 47, Qt::AlignCenter, !m_sequence.IsRowEnabled(CMltAvi::kRowExAudio1), false},
        {"Ex Audio2", t3, 47, Qt::AlignCenter, !m_sequence.IsRowEnabled(CMltAvi::kRowExAudio2), false},
    };
    if (g.FilmStrip()) {
        p.setPen(Qt::black);
        p.drawText(QRect(QPoint(3, kFilmTop), QPoint(59, g.TracksTop() - 1)), Qt::AlignCenter, "Film");
    }
    for (const Name& n : names) {
        if (n.top == kTrackHidden)
            continue;
        // White marks a row that is switched off and goes before blue, which marks ripple mode on
        // the main row.
        p.setPen(n.white ? Qt::white : n.blue ? QColor(0, 0, 255) : Qt::black);
        p.drawText(QRect(QPoint(3, n.top), QPoint(59, n.top + n.height - 1)), n.align | Qt::TextSingleLine, n.text);
    }
    for (int item = 1; item <= 3; ++item)
        DrawHeaderButton(p, item, m_headerDrag == item ? 1 : 0);
    DrawScaleLabel(p);
}

// State 1 swaps the light and dark edges, so the button looks pressed in; 0 looks raised; any
// other state draws no edge. The frame ends at t + 46, just above the row's separator.
void TimelineWindow::DrawHeaderButton(QPainter& p, int item, int state)
{
    const int t = geometry_.TrackTop(TimelineGeometry::HeaderButtonTrack(item));
    if (t == kTrackHidden)
        return;
    const QRect r(QPoint(0, t + 2), QPoint(59, t + 46));
    if (state == 1)
        suite::DrawEdge(p, r, kBtnShadow, kBtnHighlight);
    else if (state == 0)
        suite::DrawEdge(p, r, kBtnHighlight, kBtnShadow);
}

void TimelineWindow::DrawScaleLabel(QPainter& p)
{
    // The same area as the update() rectangle in OnScaleSlider, 60 by 14 from y 16, directly below
    // the slider. Both have to be changed together.
    const QRect r(QPoint(0, 16), QPoint(59, 29));
    p.fillRect(r, kBtnFace);
    p.setPen(QColor(128, 128, 128));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
               TimelineGeometry::ScaleLabel(geometry_.FramesPerCell(), geometry_.FramesPerSecond()));
}

// Each cell stands for one frame, FramesPerCell apart. With a first frame of 100 and 30 frames a
// cell, cell 2 shows frame 160. With no timeline the count is 0 and every cell is cleared.
void TimelineWindow::DrawCells(QPainter& p)
{
    const TimelineGeometry& g = geometry_;
    const int w = g.CellWidth();
    const LONG count = HasTimeline() ? FrameCount() : 0;
    for (int i = 0; i < g.VisibleCells() && i < kCellSlots; ++i) {
        const DWORD f = g.FirstFrame() + static_cast<DWORD>(i) * g.FramesPerCell();
        const int x = kHeaderWidth + i * w;
        if (static_cast<LONG>(f) < count) {
            const QImage& thumb = m_cellBitmaps[static_cast<std::size_t>(i)];
            if (g.FilmStrip() && !thumb.isNull())
                p.drawImage(QPoint(x, kFilmTop), thumb);
            // Green needs an exact match: with cells at 100 and 130 and the current frame at 115,
            // no label turns green.
            p.setPen(static_cast<LONG>(f) == CurrentFrame() ? QColor(0, 160, 0) : QColor(Qt::black));
            p.drawText(QRect(x + g.LabelInset(), 14, w - g.LabelInset(), 16), Qt::AlignLeft | Qt::AlignTop,
                       QString::fromStdString(FormatFrameTimecode(f)));
        } else {
            p.fillRect(QRect(x, kFilmTop, w, g.ThumbHeight()), kBtnFace);
            p.fillRect(QRect(x, 14, w, 16), kBtnFace);
        }
        p.setPen(Qt::black);
        // The ticks are drawn past the sequence's end as well, so the ruler runs on over the
        // cleared cells.
        for (const Tick& t : g.CellTicks(i))
            p.drawLine(t.x, 0, t.x, t.bottom);
    }
}

void TimelineWindow::DrawTracks(QPainter& p)
{
    const TimelineGeometry& g = geometry_;
    // The clip keeps items out of the area right of TrackRight. Without the matching restore it
    // would also cut what paintEvent draws afterwards, the position line and the drag rectangle.
    p.save();
    p.setClipRect(QRect(0, 0, g.TrackRight(), height()));
    for (int track : {kTrackMainAV, kTrackTransitions, kTrackInsertAV, kTrackTitle, kTrackExAudio1, kTrackExAudio2}) {
        // Transitions have a band of their own but no row: they are shown and hidden with the main
        // row.
        const int row = track == kTrackTransitions ? kTrackMainAV : track;
        if (g.TrackTop(row) == kTrackHidden)
            continue;
        RowBand band = g.EntryBand(track);
        if (track == kTrackMainAV)
            band.bottom += 6; // the lower lane of entries inside a transition
        p.fillRect(QRect(QPoint(kHeaderWidth, band.top), QPoint(g.TrackRight() - 1, band.bottom - 1)), kBtnFace);
    }
    // Every band is filled before the first item is drawn, since a later fill would wipe items in
    // a band it overlaps. Transitions come after the main entries and so lie on top.
    if (HasTimeline()) {
        DrawMainRow(p);
        DrawTransitionRow(p);
        DrawFreeRow(p, kTrackInsertAV);
        DrawTitleRow(p);
        DrawFreeRow(p, kTrackExAudio1);
        DrawFreeRow(p, kTrackExAudio2);
    }
    p.restore();
}

// The start is the return value and the duration comes back through d, so s + d is the first frame
// after the entry. An entry that is part of a transition gets its band from EntryBand's second
// argument.
void TimelineWindow::DrawMainRow(QPainter& p)
{
    if (geometry_.TrackTop(kTrackMainAV) == kTrackHidden)
        return;
    for (LONG j = 0; j < static_cast<LONG>(m_sequence.GetMainCount()); ++j) {
        DWORD d = 0;
        const auto s = static_cast<DWORD>(m_sequence.GetMainEntryStart(j, &d));
        const RowBand band = geometry_.EntryBand(kTrackMainAV, m_sequence.GetEntryTransitionSide(j) != 0);
        if (!DrawSpan(p, s, s + d, band, kTrackMainAV, j))
            break;
    }
}

void TimelineWindow::DrawFreeRow(QPainter& p, int track)
{
    if (geometry_.TrackTop(track) == kTrackHidden)
        return;
    for (LONG i = 0; i < static_cast<LONG>(m_sequence.GetRowEntryCount(track)); ++i) {
        const auto e = m_sequence.GetRowEntry(track, i);
        const auto s = static_cast<DWORD>(e->start);
        if (!DrawSpan(p, s, s + e->duration, geometry_.EntryBand(track), track, i))
            break;
    }
}

void TimelineWindow::DrawTransitionRow(QPainter& p)
{
    if (geometry_.TrackTop(kTrackMainAV) == kTrackHidden)
        return;
    for (LONG k = 0; k < m_sequence.GetTransitionCount(); ++k) {
        const auto t = m_sequence.GetTransitionView(k);
        const auto s = static_cast<DWORD>(t->start);
        if (!DrawSpan(p, s, s + t->length, geometry_.EntryBand(kTrackTransitions), kTrackTransitions, k))
            break;
    }
}

void TimelineWindow::DrawTitleRow(QPainter& p)
{
    if (geometry_.TrackTop(kTrackTitle) == kTrackHidden)
        return;
    for (LONG i = 0; i < static_cast<LONG>(m_sequence.GetTitleCount()); ++i) {
        const auto t = m_sequence.GetTitleView(i);
        if (!DrawSpan(p, t->start, t->start + t->duration, geometry_.EntryBand(kTrackTitle), kTrackTitle, i))
            break;
    }
}

// A row's items stand in time order: the first one that starts past the
// last frame shown ends the row (false).
bool TimelineWindow::DrawSpan(QPainter& p, DWORD start, DWORD end, const RowBand& band, int track, LONG index)
{
    const TimelineGeometry& g = geometry_;
    if (start > g.LastVisibleFrame())
        return false;
    // The end is exclusive: with a first frame of 100, an item from 40 to 100 has its last frame
    // at 99 and is skipped. The result is still true, because later items may be in view.
    if (end > g.FirstFrame()) {
        const int left = g.ItemLeft(start);
        // At a coarse scale a short item can start and end at the same x; it still gets one pixel.
        const int right = std::max(left + 1, g.ItemRight(end));
        DrawEntry(p, QRect(QPoint(left, band.top), QPoint(right - 1, band.bottom - 1)), track, index);
    }
    return true;
}

// Draws the box, then what the kind of item adds: hatched effects for a title, a level curve for a
// clip that was not generated. entry is filled only for clip rows, which keeps titles and
// transitions out of the curve code at the end.
void TimelineWindow::DrawEntry(QPainter& p, const QRect& box, int track, LONG index)
{
    CMltAvi& seq = m_sequence;
    EntryColors colors = kRenderedEffectColors;
    std::optional<CMltAvi::EntryView> entry;
    if (track == kTrackTransitions) {
        colors = seq.GetTransitionView(index)->rendered ? kRenderedEffectColors : kUnrenderedEffectColors;
    } else if (track == kTrackTitle) {
        colors = seq.GetTitleView(index)->rendered ? kRenderedEffectColors : kUnrenderedEffectColors;
    } else {
        entry = seq.GetRowEntry(track, index);
        WORD rate = 0;
        if (track == kTrackMainAV)
            rate = seq.GetMainEntryAudioFormat(index);
        else if (track == kTrackInsertAV)
            rate = seq.GetInsertEntryAudioFormat(index);
        else
            rate = seq.GetExAudioEntryAudioFormat(track - kTrackExAudio1, index);
        // A clip's colours depend on its audio format, on whether it was generated, and on whether
        // its path is that of a still.
        colors = ClipColors(rate, entry->generated != 0, ClipKindOfPath(entry->path) == kClipKindStill);
    }
    p.fillRect(box, colors.body);
    suite::DrawEdge(p, box, colors.light, colors.dark);
    if (track == kTrackTitle) {
        const auto t = seq.GetTitleView(index);
        const QRect inner = box.adjusted(1, 1, -1, -1);
        const QColor hatch = t->rendered ? QColor(210, 210, 255) : QColor(96, 0, 0);
        const auto effect = [&](DWORD from, DWORD to, Qt::BrushStyle style) {
            // An effect of no length draws nothing, not even its dividing line.
            if (from >= to)
                return;
            // Cut to the box inside its edge, so the hatching does not paint over the frame when
            // the title runs out of view.
            const int l = std::max(inner.left(), geometry_.ItemLeft(from));
            const int r = std::min(inner.right(), geometry_.ItemRight(to));
            if (r <= l)
                return;
            p.fillRect(QRect(QPoint(l, inner.top()), QPoint(r, inner.bottom())), QBrush(hatch, style));
            // The divider goes on the side facing the title's middle: right of the in effect, left
            // of the out effect. The brush style tells the two apart.
            const int edge = style == Qt::BDiagPattern ? r : l;
            p.setPen(colors.dark);
            p.drawLine(edge, inner.top(), edge, inner.bottom());
            p.setPen(colors.light);
            p.drawLine(edge + 1, inner.top(), edge + 1, inner.bottom());
        };
        // A title at 100 lasting 90 frames, with 15 in and 30 out, is hatched from 100 to 115 and
        // from 160 to 190.
        effect(t->start, t->start + t->inDuration, Qt::BDiagPattern);
        effect(t->start + t->duration - t->outDuration, t->start + t->duration, Qt::FDiagPattern);
    }
    if (entry && !entry->generated)
        DrawLevelCurve(p, box, track, index, *entry);
}

void TimelineWindow::DrawLevelCurve(QPainter& p, const QRect& box, int track, LONG index,
                                    const CMltAvi::EntryView& e)
{
    const TimelineGeometry& g = geometry_;
    const int top = box.top();
    p.setPen(kBtnHighlight);
    p.drawLine(box.left(), top + 21, box.right(), top + 21);
    const DWORD visFirst = std::max(g.FirstFrame(), static_cast<DWORD>(e.start));
    // The last frame is inclusive here, hence the minus one: an entry at 100 lasting 50 frames
    // ends at 149.
    const DWORD visLast = std::min(g.LastVisibleFrame(), static_cast<DWORD>(e.start) + e.duration - 1);
    // The curve: start edge, every point, end edge, then flat to the box's end.
    std::vector<std::pair<LONG, int>> points;
    WORD startLevel = 100, endLevel = 100;
    DWORD count = 0;
    // Counts the extra audio rows from 0; it is meaningful only in the default branches, for the
    // other tracks it is not used.
    const LONG row = track - kTrackExAudio1;
    switch (track) {
    case kTrackMainAV:
        m_sequence.GetMainEdgeLevels(index, &startLevel, &endLevel);
        count = m_sequence.GetMainLevelPointCount(index);
        break;
    case kTrackInsertAV:
        m_sequence.GetInsertEdgeLevels(index, &startLevel, &endLevel);
        count = m_sequence.GetInsertLevelPointCount(index);
        break;
    default:
        m_sequence.GetExAudioEdgeLevels(row, index, &startLevel, &endLevel);
        count = m_sequence.GetExAudioLevelPointCount(row, index);
        break;
    }
    // The start and end edges are added in any case, so the list has at least two points: front()
    // and back() are valid, and a clip without level points still gets one line.
    points.emplace_back(e.start, startLevel);
    for (DWORD i = 0; i < count; ++i) {
        LONG frame = 0;
        const auto n = static_cast<LONG>(i);
        const WORD level = track == kTrackMainAV     ? m_sequence.GetMainLevelPoint(index, n, &frame)
                           : track == kTrackInsertAV ? m_sequence.GetInsertLevelPoint(index, n, &frame)
                                                     : m_sequence.GetExAudioLevelPoint(row, index, n, &frame);
        points.emplace_back(frame, level);
    }
    points.emplace_back(e.start + static_cast<LONG>(e.duration) - 1, endLevel);
    p.save();
    // Limits the curve to the box's upper 42 rows; a handle reaches two pixels beyond its point
    // and could otherwise spill out.
    p.setClipRect(box.intersected(QRect(box.left(), top, box.width(), 42)));
    p.setPen(Qt::black);
    const auto handle = [&](int x, int y) { p.fillRect(QRect(QPoint(x - 2, y - 2), QPoint(x + 2, y + 2)), Qt::black); };
    // The segments below draw a handle only at their right end, so the very first point needs its
    // own, and no joint is drawn twice.
    if (Visible(points.front().first))
        handle(g.FrameToX(static_cast<DWORD>(points.front().first)), TimelineGeometry::LevelY(top, points.front().second));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const auto seg = g.ClipLevelSegment(points[i].first, points[i].second, points[i + 1].first,
                                            points[i + 1].second, top, visFirst, visLast);
        // No segment comes back when there is nothing to draw between the visible frames; the next
        // one may still be in view, so the loop goes on.
        if (!seg)
            continue;
        p.drawLine(seg->x0, seg->y0, seg->x1, seg->y1);
        if (seg->endVisible)
            handle(seg->x1, seg->y1);
    }
    const LONG endFrame = points.back().first;
    if (Visible(endFrame)) {
        const int y = TimelineGeometry::LevelY(top, points.back().second);
        p.drawLine(g.FrameToX(static_cast<DWORD>(endFrame)), y, box.right(), y);
    }
    p.restore();
}

} // namespace koedit
