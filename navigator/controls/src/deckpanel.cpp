/*
 * Draws the deck panel, turns mouse actions on it into deck commands, and grabs single frames from
 * the tape for index entries. The mouse handlers find the row under the pointer in the hit map and
 * queue its command, which OnCommand sends to the deck or hands to the owner. Sending and waiting
 * let other messages run, so this code can be re-entered meanwhile; waiting_ refuses further
 * commands while SendDeckCommandAndWait watches the deck. paintEvent only copies face_, so a
 * change of hot_, pressed_ or shuttlePosition_ shows once the face is drawn again.
 */
#include "navicontrols/deckpanel.h"

#include "kovadrv/deckstatus.h"
#include "kovacore/kovaapi.h"
#include "media/deckstate.h"
#include "navicontrols/boardformat.h"
#include "navicontrols/dvframeinfo.h"
#include "navicontrols/naviprofile.h"
#include "navicontrols/navitexts.h"
#include "navicontrols/thumbnail.h"
#include "platform/profile.h"
#include "platform/timer.h"
#include "suite/recdate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QThread>

#include <new>

namespace navi {

namespace {

constexpr DWORD kCommandTimeoutMs = 10000;
constexpr DWORD kFrameWaitMs = 1000;
constexpr DWORD kSettleMs = 500;
// The count must exceed this, so a moving deck has settled at the eleventh change of position.
constexpr int kMovingChanges = 10;

// A wait that lets the program's other messages run, except user input
// (a wheel turn must not drive the deck meanwhile).
void PumpOnce()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    // With nothing pending processEvents returns at once; the sleep keeps the waiting loops from
    // spinning.
    QThread::msleep(1);
}

kovadrv::DeckStatus ReadBoardDeck() { return kovadrv::ReadDeckStatus(static_cast<const BYTE*>(GetCordaxAddress())); }

// The frames the capture took so far, waiting at most kFrameWaitMs.
DWORD WaitForFrame()
{
    const DWORD start = timeGetTime();
    DWORD frames = KdvGetCapturedFrame();
    // The unsigned difference stays right when timeGetTime wraps round to 0.
    while (frames == 0 && timeGetTime() - start < kFrameWaitMs) {
        PumpOnce();
        frames = KdvGetCapturedFrame();
    }
    return frames;
}

// Once KdvBeginCapture has succeeded, each return from GrabFrame must come after this call.
void EndCapture()
{
    KdvStopCapture();
    KdvEndCapture();
}

QColor ButtonColour(int look)
{
    static const QColor looks[] = {QColor(0xC0, 0xC0, 0xC0), QColor(0xE0, 0xE8, 0xF8), QColor(0x80, 0x80, 0x90)};
    return looks[look];
}

} // namespace

DeckButtonText DeckButtonFaceText(const NaviButton& b)
{
    // The full names stand in the tool tips; the faces carry short ones
    // that tell the buttons apart in the sizes the panel gives them.
    static const std::pair<int, const char*> kLabels[] = {
        {314, "<"},  {315, ">"},         {312, "PAUSE"},  {316, "<<"},  {310, "PLAY"},
        {317, ">>"}, {311, "STOP"},      {500, "SEARCH"}, {501, "|<"},  {502, "TC"},
        {503, ">|"}, {504, "THUMBNAIL"}, {505, "IN"},     {506, "OUT"}, {507, "APPLY"},
    };
    // Stays empty for a command without a label, such as the shuttle's.
    QString label;
    for (const auto& [command, text] : kLabels)
        if (command == b.command)
            label = text;
    // The largest size up to 9 pixels at which the label fits the button.
    QFont font("Arial");
    font.setBold(true);
    // When no size fits, the loop ends with the font left at 5 pixels.
    for (int size = 9; size >= 5; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(label) <= b.hitWidth - 2 && metrics.height() <= b.hitHeight)
            break;
    }
    return {label, font};
}

QImage DeckPanelFace(int hotRow, int pressedRow, int shuttlePosition)
{
    QImage face(kPanelWidth, kPanelHeight, QImage::Format_RGB32);
    face.fill(QColor(0xA7, 0xA7, 0xA7));
    QPainter painter(&face);
    const auto& table = NaviButtonTable();
    for (int row = 0; row < static_cast<int>(table.size()); ++row) {
        const NaviButton& b = table[static_cast<std::size_t>(row)];
        const int look = row == pressedRow ? 2 : row == hotRow ? 1 : 0;
        const QRect r(b.hitX, b.hitY, b.hitWidth, b.hitHeight);
        painter.fillRect(r, ButtonColour(look));
        painter.setPen(look == 2 ? Qt::white : QColor(0x57, 0x57, 0x57));
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        if (row == kShuttleRow) {
            // The shuttle's knob at its position, 0 to 10 along the strip.
            const int x = b.x + 8 + (b.width - 16) * shuttlePosition / 10;
            painter.fillRect(QRect(x - 4, b.y + 4, 8, b.height - 8), Qt::black);
            continue;
        }
        painter.setPen(Qt::black);
        const DeckButtonText text = DeckButtonFaceText(b);
        painter.setFont(text.font);
        painter.drawText(r, Qt::AlignCenter, text.label);
    }
    return face;
}

DeckPanel::DeckPanel(QWidget* parent, std::function<int()> deviceCheck)
    : QWidget(parent), deviceCheck_(std::move(deviceCheck)), hitMap_(BuildHitMap())
{
    setFixedSize(kPanelWidth, kPanelHeight);
    // Without tracking, move events come only while a button is held, and nothing would light up
    // under the pointer.
    setMouseTracking(true);
    pal_ = BoardPal();
    dropFrame_ = BoardDropFrame();
    quality_ = static_cast<int>(GetPrivateProfileInt("QualitySetting", "Quality", 50, kNaviProfile));
    face_ = DeckPanelFace(-1, -1, shuttlePosition_);
}

DeckPanel::~DeckPanel()
{
    WritePrivateProfileString("QualitySetting", "Quality", std::to_string(quality_).c_str(), kNaviProfile);
}

int DeckPanel::DeckMode() const
{
    return ReadBoardDeck().mode;
}

// -1 when the deck gives no time code or it has no frame number.
LONG DeckPanel::TapePosition() const
{
    const std::optional<CTimeCode> tc = DeckTimecode(ReadBoardDeck());
    return tc ? TimecodeToFrameNumber(*tc, pal_, dropFrame_) : -1;
}

// Offers the code again until the board takes it or ten seconds have passed. True means accepted,
// not that the deck has reached the mode.
bool DeckPanel::SendDeckCommand(DWORD code)
{
    if (!KdvIsConnectedDV2() || waiting_)
        return false;
    const DWORD start = timeGetTime();
    while (timeGetTime() - start < kCommandTimeoutMs) {
        if (KdvDeckControl(code))
            return true;
        PumpOnce();
    }
    return false;
}

bool DeckPanel::SendDeckCommandAndWait(DWORD code, int expectedMode, bool settle)
{
    if (waiting_)
        return false;
    // Taken before sending, so the ten seconds cover both the sending and the wait for the mode.
    const DWORD start = timeGetTime();
    LONG position = TapePosition();
    const bool sent = SendDeckCommand(code);
    // Set only after the send, because SendDeckCommand refuses while it is set.
    waiting_ = true;
    bool done = false;
    // Starts the settling time after the send, so a tape that never moves must still stand for
    // kSettleMs.
    DWORD still = timeGetTime();
    int changes = 0;
    while (sent && !done && timeGetTime() - start < kCommandTimeoutMs) {
        const kovadrv::DeckStatus deckState = ReadBoardDeck();
        if (deckState.Answered() && DeckModeMatches(deckState.mode, expectedMode)) {
            const LONG now = TapePosition();
            if (StationaryDeckCode(code)) {
                // Each change restarts the settling time: if the last one is seen at 2000 ms, the
                // wait ends at the first reading after 2500 ms.
                if (now != position)
                    still = timeGetTime();
                done = !settle || timeGetTime() - still > kSettleMs;
            } else if (now == -1) {
                // Losing the position starts the count again. The next valid reading differs from
                // -1 and so counts as the first change.
                changes = 0;
            } else {
                changes += now != position ? 1 : 0;
                done = !settle || changes > kMovingChanges;
            }
            position = now;
        }
        if (!done)
            PumpOnce();
    }
    waiting_ = false;
    return done;
}

// Returns the frame number of the grabbed picture, -2 when memory runs out, and -1 for other
// failures or a frame without a usable time code.
LONG DeckPanel::GrabFrame(tapeindex::IndexEntry& entry, bool readDate, bool play)
{
    const DWORD frameBytes = pal_ ? kPalFrameBytes : kNtscFrameBytes;
    std::vector<BYTE> frame;
    try {
        // Allocated before the capture begins, so running out of memory leaves the board as it
        // was.
        frame.resize(frameBytes);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    const int mode = DeckMode();
    if (mode < 7 || mode > 23) {
        ShowFailure(6020);
        return -1;
    }
    if (!KdvBeginCapture())
        return -1;
    KdvStartCapture();
    DWORD frames = WaitForFrame();
    if (play && frames == 0) {
        // No frame came from the deck as it stood, so the tape is played until one arrives.
        SendDeckCommand(deck::kAvcPlay);
        const DWORD start = timeGetTime();
        // The assignment keeps the last count for the check after the pause. This loop yields
        // without running messages, so nothing else is handled before the pause is sent.
        while ((frames = KdvGetCapturedFrame()) == 0 && timeGetTime() - start < kFrameWaitMs) {
            if (!KdvIsConnectedDV2()) {
                EndCapture();
                return -1;
            }
            QThread::yieldCurrentThread();
        }
        // Sent whether or not a frame came, so a failed grab does not leave the tape playing.
        SendDeckCommandAndWait(deck::kAvcForwardPause, deck::kModeForwardPause, true);
        if (frames == 0) {
            EndCapture();
            return -1;
        }
    }
    const BYTE* captured = KdvGetCapturedFrameAddr(0);
    if (!captured) {
        EndCapture();
        return -1;
    }
    // Copied while the capture is still open. The copy is also needed because MakeEntryThumbnail
    // patches the frame it is given.
    std::copy(captured, captured + frameBytes, frame.begin());
    EndCapture();
    const std::optional<CTimeCode> tc = FrameTimecode(frame.data(), pal_);
    const LONG number = tc ? TimecodeToFrameNumber(*tc, pal_, dropFrame_) : -1;

    const int made = MakeEntryThumbnail(entry, frame.data(), pal_, quality_);
    if (made == -1)
        ShowFailure(6120);
    if (made != 1)
        return made;
    if (readDate) {
        // Without a valid date in the frame the entry keeps its recording time and mode.
        if (const auto date = FrameRecordingDate(frame.data(), pal_)) {
            entry.data->m_recordingTime = tapeindex::RecordingDateToTime(*date);
            entry.data->m_navigatorMode = 1;
        }
    }
    return number;
}

void DeckPanel::OnCommand(int id)
{
    // Index commands go to the owner without a device check here.
    if (id >= 500 && id <= 507) {
        if (indexCommand)
            indexCommand(id);
        return;
    }
    if (id == kShuttleCommand) {
        const int mode = DeckMode();
        if (mode == 0 || mode == 1 || mode == 3 || mode == 4 || mode == 5 || mode == 6 || deviceCheck_() != 0)
            return;
        if (const DWORD code = ShuttleCode(shuttlePosition_, mode))
            SendDeckCommand(code);
        return;
    }
    const DWORD code = TransportDeckCode(id);
    // The code is tested first, so an unknown id does not run the device check.
    if (code == 0 || deviceCheck_() != 0)
        return;
    SendDeckCommand(code);
}

void DeckPanel::SetHot(int row)
{
    // Mouse moves within one button end here, without a redraw or a notification.
    if (row == hot_)
        return;
    hot_ = row;
    const char* tip = row >= 0 ? NaviButtonTable()[static_cast<std::size_t>(row)].tip : nullptr;
    // Only what follows the first line break becomes the tool tip; a text of one line gives none.
    setToolTip(tip ? QString::fromUtf8(tip).section('\n', 1) : QString());
    if (notify)
        notify(row >= 0 ? NaviButtonTable()[static_cast<std::size_t>(row)].command : 0);
    face_ = DeckPanelFace(hot_, pressed_, shuttlePosition_);
    update();
}

void DeckPanel::SendShuttle()
{
    face_ = DeckPanelFace(hot_, pressed_, shuttlePosition_);
    update();
    // Queued so that the mouse handler returns before the deck is addressed, which can take
    // seconds. OnCommand reads shuttlePosition_ when it runs, so after a quick drag several queued
    // calls may all use the newest position.
    QMetaObject::invokeMethod(
        this, [this] { OnCommand(kShuttleCommand); }, Qt::QueuedConnection);
}

void DeckPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, face_);
}

void DeckPanel::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (shuttleDrag_) {
        const int position = ShuttlePosition(p.x() - pressX_);
        if (position != shuttlePosition_) {
            shuttlePosition_ = position;
            SendShuttle();
        }
        return;
    }
    // While a button is held the highlight stays where it was; leaveEvent keeps to the same rule.
    if (pressed_ < 0)
        SetHot(HitTest(hitMap_, p.x(), p.y()));
}

void DeckPanel::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    pressed_ = HitTest(hitMap_, p.x(), p.y());
    if (pressed_ < 0)
        return;
    if (pressed_ == kShuttleRow) {
        shuttleDrag_ = true;
        pressX_ = p.x();
        // Every drag starts from the centre, wherever on the strip the press landed.
        shuttlePosition_ = 5;
        SendShuttle();
        return;
    }
    face_ = DeckPanelFace(hot_, pressed_, shuttlePosition_);
    update();
}

void DeckPanel::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Cleared before any redraw, so the face shows the button released, and hovering works again.
    const int pressed = std::exchange(pressed_, -1);
    if (shuttleDrag_) {
        shuttleDrag_ = false;
        // Letting go springs the shuttle back to the centre and sends that position's code too.
        shuttlePosition_ = 5;
        SendShuttle();
        return;
    }
    face_ = DeckPanelFace(hot_, -1, shuttlePosition_);
    update();
    // A click counts only when press and release fall on the same button; sliding off before
    // letting go cancels it.
    if (pressed >= 0 && pressed == HitTest(hitMap_, p.x(), p.y())) {
        const int command = NaviButtonTable()[static_cast<std::size_t>(pressed)].command;
        QMetaObject::invokeMethod(
            this, [this, command] { OnCommand(command); }, Qt::QueuedConnection);
    }
}

void DeckPanel::leaveEvent(QEvent*)
{
    if (pressed_ < 0)
        SetHot(-1);
}

} // namespace navi
