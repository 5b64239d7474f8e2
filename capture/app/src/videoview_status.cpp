// The view's periodic step: the frames of the board's input or output shown,
// the connection followed, and the status panel and level meter.
#include "videoview.h"

#include "dv/dvformat.h"
#include "kovacore/kovaapi.h"
#include "kovideo/capturerules.h"
#include "kovideo/commandids.h"
#include "mainframe.h"
#include "media/audioplayer.h"
#include "media/deckstate.h"
#include "media/timecode.h"
#include "platform/timer.h"
#include "platform/ui/controls.h"
#include "settings.h"
#include "suite/bitmapbutton.h"
#include "suite/dvpicture.h"
#include "suite/edge.h"
#include "suite/monitorframe.h"
#include "videodoc.h"

#include <QApplication>
#include <QPainter>

#include <cstdlib>
#include <filesystem>

namespace kovideo {

namespace {

constexpr LONG kNoFrame = -1;

// The clip name: the part after the last slash.
std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Here y is the top of the text, while drawText wants the baseline, so the font's ascent is added.
// The grey copy goes first, one pixel right and down, so that the coloured text lies over it.
void DrawShadowText(QPainter& painter, int x, int y, const std::string& text, bool highlight)
{
    const QString s = QString::fromStdString(text);
    const int baseline = y + painter.fontMetrics().ascent();
    painter.setPen(QColor(128, 128, 128));
    painter.drawText(x + 1, baseline + 1, s);
    painter.setPen(highlight ? QColor(255, 0, 0) : QColor(0, 0, 0));
    painter.drawText(x, baseline, s);
}

// A panel of the view, 83 high: the painter saved and moved to its corner,
// the panel filled and framed, the labels' font set. The caller restores.
void BeginPanel(QPainter& painter, const QPalette& palette, QPoint origin, int width)
{
    painter.save();
    painter.translate(origin);
    const QRect r(0, 0, width, 83);
    painter.fillRect(r.adjusted(1, 1, -1, -1), QColor(167, 167, 167));
    suite::DrawEdge(painter, r, palette.dark().color(), palette.light().color());
    QFont label("Arial");
    label.setPixelSize(11);
    label.setBold(true);
    painter.setFont(label);
}

} // namespace

// The caller passes the frame number in, so that the decision made from this state and the frame
// fetched afterwards rest on one reading of the counter.
koedit::InputState CMltVideoView::ReadInput(DWORD monitored) const
{
    koedit::InputState input;
    input.outputActive = engine_->GetOutputState() != 0;
    input.connected = KdvIsConnectedDV2() != 0;
    const kovadrv::DeckStatus deckState = kovadrv::ReadDeckStatus(info_);
    input.deckStatus = deckState.mode;
    input.streamFlags = deckState.flags;
    input.monitoredFrame = monitored;
    input.streamRuns = ZELIsDVStreamRunning() != 0;
    return input;
}

// Queues the frame's sound unless told not to, then shows its picture. The sound comes before the
// skip test, so a picture left out by the skip setting is still heard. Returns false for a skipped
// picture.
bool CMltVideoView::ShowFrame(const BYTE* frame, bool noAudio)
{
    if (!noAudio)
        DvAudioOutQueueFrame(pal_, frame, TRUE);
    if (!skip_.Pass(settings_.skipFrame))
        return false;
    // DecodePicture adds the levels itself, so they are added here only when the overlay took the
    // frame; otherwise the frame would count twice.
    if (ShowOnOverlay(frame))
        AddLevels(frame);
    else
        DecodePicture(frame);
    return true;
}

void CMltVideoView::DecodePicture(const BYTE* frame)
{
    if (!suite::FitPicture(picture_, koedit::DecodeSize(pal_, settings_.halfDecode)))
        return;
    // A frame the decoder refuses still carries its sound for the meters.
    suite::DecodeDvPicture(frame, picture_);
    AddLevels(frame);
    // This only schedules a repaint, so the decoded picture has to stay in picture_ until the
    // paint.
    update(PictureArea());
}

void CMltVideoView::AddLevels(const BYTE* frame)
{
    const AudioPeaks peaks = FrameAudioPeaks(frame, pal_);
    // The time stamp is from the same clock that PaintLevelMeter hands to Held; the two must stay
    // on one clock.
    levels_.Add(peaks.left, peaks.right, timeGetTime());
}

void CMltVideoView::ClearPreview()
{
    // The flag limits this to one repaint per loss of picture, although the status tick may ask
    // for it each time.
    if (needsClearing_)
        return;
    needsClearing_ = true;
    update(0, 0, previewWidth_, previewHeight_);
}

void CMltVideoView::ShowInputFrame(bool halfRate)
{
    const DWORD monitored = ZELGetMonitoredFrame();
    const koedit::InputState input = ReadInput(monitored);
    // The latch is consulted ahead of the early returns, so it sees the input on each call, even
    // when no frame is shown.
    const bool picture = latch_.Check(input);
    if (halfRate)
        CheckConnection();
    if (!input.connected) {
        ClearPreview();
        return;
    }
    if (!previewAllowed_)
        return;
    const LONG n = static_cast<LONG>(monitored);
    // No new frame since the last tick: its sound must not be queued again, but a picture that has
    // been lost still clears the preview.
    if (n == lastMonitoredFrame_) {
        if (!picture)
            ClearPreview();
        return;
    }
    // The output is reopened before this frame's sound is queued, so that the frame goes to the
    // new one.
    if (koedit::AudioLagging(DvAudioOutQueuedCount(), DvAudioOutPlayedCount())) {
        DvAudioOutClose();
        DvAudioOutOpen(0, 0, 2, 16);
    }
    const BYTE* frame = ZELGetMonitoredFrameAddr(monitored - 1);
    // The frame number is not recorded on this path, so the next tick tries the same frame again.
    if (!frame)
        return;
    // The time code carried by the frame itself is preferred; the device is asked only when the
    // frame has none, and without waiting, as this runs on the status tick.
    LONG position = TapePositionFromSubcode(frame);
    if (position < 0)
        position = static_cast<LONG>(KdvGetTimecodeNoWait());
    const bool paused = DeckShowsOneFrame(input.deckStatus);
    // Compared before the position is stored below; the other way round, a paused deck would never
    // show a change. The result helps to decide whether the frame's sound is played.
    const bool changed = position != lastPauseTimecode_;
    if (paused)
        lastPauseTimecode_ = position;
    if (!picture) {
        ClearPreview();
    } else {
        // Only the first frame or the direct successor is shown. After frame 100, 101 is shown; if
        // 103 comes instead, it is passed over but still recorded below, so 104 is shown again.
        if (lastMonitoredFrame_ == kNoFrame || n == lastMonitoredFrame_ + 1)
            ShowFrame(frame, !koedit::PlayInputAudio(input, picture, changed));
        const bool stopped = input.deckStatus == deck::kModeNoTape || input.deckStatus == deck::kModeStopped;
        // The cleared state ends once a tape position is known, or when the stream runs with the
        // deck stopped or without a tape, where no position is to be expected.
        if (needsClearing_ && (position >= 0 || (input.streamRuns && stopped))) {
            needsClearing_ = false;
            update(0, 0, previewWidth_, previewHeight_);
        }
    }
    lastMonitoredFrame_ = n;
}

void CMltVideoView::ShowOutputFrame()
{
    if (!previewAllowed_)
        return;
    const DWORD played = KdvGetPlaybackFrame();
    koedit::OutputState output;
    output.frame = played;
    output.lastShown = static_cast<DWORD>(lastOutputFrame_);
    output.paused = engine_->IsPaused() != 0;
    output.nextOutput = engine_->GetNextOutputFrame();
    const koedit::OutputStep step = koedit::DecideOutputFrame(output);
    // Before the first frame lastOutputFrame_ is -1, which becomes 4294967295 as a DWORD, so even
    // frame 0 counts as new.
    if (played != static_cast<DWORD>(lastOutputFrame_)) {
        // A frame the tick came too late for is passed over, not waited
        // for: the next one shows.
        lastOutputFrame_ = static_cast<LONG>(played);
        if (!step.show)
            return;
        const BYTE* slot = KdvGetPlaybackFrameAddr(played);
        // The picture is drawn from the copy, not from the board's slot, and only if Take
        // succeeded. No sound is queued for it here.
        if (slot && outputCopy_.Take(slot, pal_, played, KdvGetPlaybackFrame))
            ShowFrame(outputCopy_.Frame(), true);
        if (needsClearing_) {
            needsClearing_ = false;
            update(0, 0, previewWidth_, previewHeight_);
        }
    } else if (step.tellQueued && !engine_->IsBusy()) {
        KdvSetPlaybackFrame(engine_->GetNextOutputFrame());
    }
}

// lastConnected_ has three values: -1 before the first check, then 0 or 1. The first check only
// records the connection; later ones act when it changes.
void CMltVideoView::CheckConnection()
{
    const int connected = KdvIsConnectedDV2() != 0;
    if (connected == lastConnected_)
        return;
    const bool first = lastConnected_ == -1;
    lastConnected_ = connected;
    if (first)
        return;
    // Frame notifications are switched off while the output is stopped and the input set up, and
    // go back to the main window as the last step.
    SetCallbackWindowHandle(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (engine_->GetOutputState() != 0) {
        // OnStop ends the running output, then the engine is sent to its current frame again.
        OnStop();
        engine_->GoToFrame(engine_->GetCurrentFrame());
    } else if (connected) {
        KdvSetInputChannel(KdvGetInputChannel());
    }
    needsClearing_ = true;
    update();
    QApplication::restoreOverrideCursor();
    // With both numbers forgotten, the next frame counts as new and is not held to be the
    // successor of one from before the change.
    lastOutputFrame_ = lastMonitoredFrame_ = kNoFrame;
    SetCallbackWindowHandle(frame_->Hwnd());
}

void CMltVideoView::UpdateStatus(bool redraw)
{
    // The steps below can lead back here, for instance through OnStop in CheckConnection; such a
    // nested call returns at once, and its redraw request is dropped. Every path past this point
    // must reach the reset at the end, or the status would stop for good.
    if (inStatus_ || shutDown_)
        return;
    inStatus_ = true;
    // Toggled on each tick, so ShowInputFrame checks the connection on every second one that shows
    // the input.
    halfRate_ = !halfRate_;
    UpdateButtons();
    UpdateButtonPrompt();
    // The frames are left alone while the board is given up or the batch dialog is open.
    if (callbackRegistered_ && !batchDialogOpen_) {
        if (engine_->GetOutputState() != 0)
            ShowOutputFrame();
        else
            ShowInputFrame(halfRate_);
    }
    if (jobKind_ != 0 || engine_->IsBusy()) {
        engine_->UpdateStatusText();
        // The slider follows the job except during a capture, when its range is not that of the
        // growing file; EndJobDisplay sets the selection afterwards.
        if (!captureRunning_)
            slider_->setValue(engine_->GetDisplayFrame());
        frame_->ShowBehindCount(engine_->GetLag());
        if (servingBridge_)
            memory_.Store(kPlayerPositionWord, static_cast<DWORD>(engine_->GetDisplayFrame()));
    }
    if (callbackRegistered_) {
        bool wide = engine_->IsWide() != 0;
        if (engine_->GetOutputState() == 0) {
            const DWORD n = ZELGetMonitoredFrame();
            // The counter is unsigned, so 0 - 1 would wrap to 4294967295; frame 0 is asked for
            // instead.
            const BYTE* frame = ZELGetMonitoredFrameAddr(n == 0 ? 0 : n - 1);
            wide = frame && overlaywnd::IsWideDvFrame(frame, pal_);
        }
        if (wide != wide_) {
            wide_ = wide;
            PlaceOverlay();
            update();
        }
    }
    if (firstPaintDone_) {
        const StatusTexts texts = ComputeStatus();
        // Unchanged texts cost no repaint; redraw forces one for callers that changed something
        // the comparison does not cover.
        if (redraw || !(texts == status_)) {
            status_ = texts;
            update(QRect(0, previewHeight_ + 4, width(), 100));
        }
    }
    inStatus_ = false;
}

// Asks the device for the time code, waiting or not, and converts it to a frame number. A field of
// -1 means that there is none, and the result is then -1.
LONG CMltVideoView::QueryDeckFrame(bool noWait) const
{
    short h = 0, m = 0, s = 0, f = 0;
    if (noWait)
        KdvGetTimecodePtrNoWait(&h, &m, &s, &f);
    else
        KdvGetTimecodePtr(&h, &m, &s, &f);
    if (h == -1 || m == -1 || s == -1 || f == -1)
        return -1;
    return TimecodeToFrameIn(static_cast<WORD>(h), static_cast<WORD>(m), static_cast<WORD>(s), static_cast<WORD>(f),
                             pal_ ? 25 : 30, dropFrame_);
}

// The subcode time code of the newest frame, as the information block
// holds its first three packs.
LONG CMltVideoView::GetDeckFrame() const
{
    if (!info_)
        return -1;
    for (int offset : {0, 5, 10}) {
        BYTE pack[5];
        // The pack is copied first, so that the validity test and the decoding see the same five
        // bytes even if the block changes meanwhile. The first valid pack wins.
        CopyUntilStable(pack, info_ + offset, sizeof pack);
        if (IsValidTimecodePack(pack)) {
            const dvformat::Timecode tc = dvformat::DecodeTimecodePack(pack);
            return TimecodeToFrameIn(static_cast<WORD>(tc.hours), static_cast<WORD>(tc.minutes),
                                     static_cast<WORD>(tc.seconds), static_cast<WORD>(tc.frames), pal_ ? 25 : 30,
                                     dropFrame_);
        }
    }
    return -1;
}

// Gives the tape's time code in its four fields and as a frame number. On -1 the fields are not to
// be used; ComputeStatus then shows dashes.
LONG CMltVideoView::GetTapeTimecode(int& hours, int& minutes, int& seconds, int& frames)
{
    if (!callbackRegistered_ || engine_->GetOutputState() != 0 || !info_)
        return -1;
    const int mode = kovadrv::ReadDeckStatus(info_).mode;
    // Modes 1 to 6 bypass the packs. In the others a valid pack answers, and without one the
    // device query below is tried.
    if (mode < 1 || mode > 6) {
        for (int offset : {0, 5, 10}) {
            BYTE pack[5];
            CopyUntilStable(pack, info_ + offset, sizeof pack);
            if (!IsValidTimecodePack(pack))
                continue;
            const dvformat::Timecode tc = dvformat::DecodeTimecodePack(pack);
            hours = static_cast<int>(tc.hours);
            minutes = tc.minutes;
            seconds = tc.seconds;
            frames = tc.frames;
            return GetDeckFrame();
        }
    }
    // The device is not asked during a restart, under the start lock or while capturing. Modes 1
    // and 2 give none either, so of the modes that bypass the packs only 3 to 6 get as far as the
    // query.
    if (restartTimer_ || memory_.Load(koedit::KOVA_START_LOCK_FLAG) || captureRunning_ || mode == 1 || mode == 2)
        return -1;
    short h = 0, m = 0, s = 0, f = 0;
    KdvGetTimecodePtrNoWait(&h, &m, &s, &f);
    if (h == -1 || m == -1 || s == -1 || f == -1)
        return -1;
    hours = h;
    minutes = m;
    seconds = s;
    frames = f;
    return QueryDeckFrame(true);
}

StatusTexts CMltVideoView::ComputeStatus()
{
    // Starting from the shown texts means that whatever is not set below stays as it was: the
    // total during a capture, the device texts without the board, the deck mode when the deck
    // gives no answer.
    StatusTexts t = status_;
    const bool clip = engine_->IsOpen() && engine_->GetFrameCount() > 0;
    const std::string path = document_->PathName();
    t.file = settings_.createNewFileName ? (path.empty() ? document_->OpenFolder() : path) : FileNameOf(path);
    const LONG position = engine_->IsBusy() ? engine_->GetDisplayFrame() : engine_->GetCurrentFrame();
    const bool capturing = engine_->GetState() == kStateCapturing;
    t.time = clip || capturing ? PositionText(position, Flags()) : DashTimecode(dropFrame_);
    if (!capturing)
        t.total = clip ? koedit::TimecodeText(static_cast<DWORD>(engine_->GetFrameCount()), Flags())
                       : DashTimecode(dropFrame_);
    t.audio = clip || capturing ? ClipAudioText(engine_->GetAudioRate()) : "";
    t.state = jobKind_ != 0 || engine_->IsBusy() ? engine_->GetStatusText() : "STOP";
    // Counts the ticks of a capture. The panel tests bit 0x10, so the state text is black for
    // counts 1 to 15, red for 16 to 31, black again from 32.
    blink_ = capturing ? blink_ + 1 : 0;
    t.in = clip ? PositionText(in_, Flags()) : DashTimecode(dropFrame_);
    t.out = clip ? PositionText(out_, Flags()) : DashTimecode(dropFrame_);
    t.duration = clip ? DurationText(in_, out_, Flags()) : DashTimecode(dropFrame_);

    if (!callbackRegistered_)
        return t; // the cached device texts stay while the board is given up
    t.live = engine_->GetOutputState() == 0;
    if (!KdvIsConnectedDV2()) {
        t.deckMode = "Disconnected";
        t.deckAudio.clear();
        t.dvFormat.clear();
        t.tapeTime = DashTimecode(dropFrame_);
        return t;
    }
    int h = 0, m = 0, s = 0, f = 0;
    t.tapeTime = GetTapeTimecode(h, m, s, f) >= 0 ? TapeTimecodeText(h, m, s, f, dropFrame_) : DashTimecode(dropFrame_);
    if (const kovadrv::DeckStatus deckState = kovadrv::ReadDeckStatus(info_); deckState.Answered()) {
        const int mode = deckState.mode;
        t.deckMode = DeckModeText(mode, false, DvcproBoard());
        if (DeckModeShowsFormat(mode)) {
            t.deckAudio = DeckAudioText(deckState.audioFormat);
            t.dvFormat = DvFormatText(KdvGetDvFormat());
        } else {
            t.deckAudio.clear();
            t.dvFormat.clear();
        }
    }
    return t;
}

void CMltVideoView::PaintStatusPanel(QPainter& painter, QPoint origin)
{
    BeginPanel(painter, palette(), origin, 330);
    // A red heading tells which side is active: "File" while the output runs, "DV" while the input
    // is live.
    DrawShadowText(painter, 5, 2, "File", engine_->GetOutputState() != 0);
    DrawShadowText(painter, 34, 2, status_.file, false);
    DrawShadowText(painter, 9, 18, "time", false);
    DrawShadowText(painter, 9, 34, "total", false);
    DrawShadowText(painter, 9, 50, status_.audio, false);
    DrawShadowText(painter, 9, 66, status_.state, (blink_ & 0x10) != 0);
    DrawShadowText(painter, 118, 18, "in", false);
    DrawShadowText(painter, 118, 34, "out", false);
    DrawShadowText(painter, 218, 2, "DV", status_.live);
    DrawShadowText(painter, 222, 18, "time", false);
    DrawShadowText(painter, 222, 34, status_.deckAudio, false);
    DrawShadowText(painter, 222, 50, status_.dvFormat, false);
    DrawShadowText(painter, 222, 66, status_.deckMode, status_.deckMode == "Disconnected");
    // The time codes use a fixed-pitch font, so that running digits do not shift the text.
    QFont mono("Courier New");
    mono.setPixelSize(12);
    painter.setFont(mono);
    DrawShadowText(painter, 36, 17, status_.time, false);
    DrawShadowText(painter, 36, 33, status_.total, false);
    DrawShadowText(painter, 138, 17, status_.in, false);
    DrawShadowText(painter, 138, 33, status_.out, false);
    DrawShadowText(painter, 138, 49, status_.duration, false);
    DrawShadowText(painter, 249, 17, status_.tapeTime, false);
    painter.restore();
}

void CMltVideoView::PaintLevelMeter(QPainter& painter, QPoint origin)
{
    BeginPanel(painter, palette(), origin, 234);
    DrawShadowText(painter, 5, 2, "Audio Level", false);
    DrawShadowText(painter, 10, 22, "L", false);
    DrawShadowText(painter, 10, 58, "R", false);
    // One time for both channels, so that their held peaks age alike.
    const DWORD now = timeGetTime();
    const int held[2] = {levels_.Held(0, now), levels_.Held(1, now)};
    const int rows[2] = {22, 58};
    for (int channel = 0; channel < 2; ++channel) {
        // Without the board no segment is lit, but the unlit bar and the scale are still drawn.
        const int lit = callbackRegistered_ ? LevelSegments(held[channel]) : 0;
        // Segments count from 1 and are 4 wide with a gap of 2: segment 1 starts at x = 26,
        // segment 10 at 26 + 9 * 6 = 80.
        for (int segment = 1; segment <= kLevelSegments; ++segment)
            painter.fillRect(26 + (segment - 1) * 6, rows[channel], 4, 14, SegmentColour(segment, segment <= lit));
    }
    const std::pair<int, const char*> scale[] = {{41, "-36"}, {65, "-24"}, {89, "-18"}, {113, "-12"},
                                                 {139, "-9"}, {163, "-6"}, {187, "-3"}, {213, "0"}};
    for (const auto& [x, text] : scale)
        DrawShadowText(painter, x, 40, text, false);
    painter.restore();
}

void CMltVideoView::OnFrameNotify()
{
    if (RestartPending() || captureRunning_)
        return;
    slider_->setValue(engine_->GetCurrentFrame());
    // The bridge follows the player's position.
    if (servingBridge_)
        memory_.Store(kPlayerPositionWord, static_cast<DWORD>(engine_->GetCurrentFrame()));
}

void CMltVideoView::RefreshPositionRange()
{
    // The last position is the count less one: 100 frames give 0 to 99. A closed or empty clip
    // gives 0 to 0.
    slider_->setRange(0, engine_->IsOpen() ? std::max<LONG>(engine_->GetFrameCount() - 1, 0) : 0);
    slider_->setValue(engine_->GetCurrentFrame());
}

void CMltVideoView::EndJobDisplay()
{
    // A finished capture is selected as a whole: 30 frames give in 0 and out 29.
    if (captureRunning_) {
        in_ = 0;
        out_ = std::max<LONG>(engine_->GetFrameCount() - 1, 0);
        slider_->SetSelection(in_, out_);
    }
    // The bridge's list has played out: its host reads the last position,
    // then the end.
    if (servingBridge_ && jobKind_ == kJobPlay) {
        memory_.Store(kPlayerPositionWord, static_cast<DWORD>(engine_->GetCurrentFrame()));
        EndBridgeSession();
    }
    // Cleared after the tests above, which still need the job's kind, and before the update, so
    // that the state text can fall back to STOP.
    jobKind_ = 0;
    captureRunning_ = false;
    UpdateStatus(true);
}

void CMltVideoView::SetPlayButtonRunning(bool running)
{
    if (MyBitmapBtn* play = Button(ID_PLAY_PAUSE))
        play->SetBitmaps(ButtonBitmaps(running ? "\u2016" : "\u25B6"));
}

} // namespace kovideo
