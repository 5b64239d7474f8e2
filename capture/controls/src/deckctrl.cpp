/*
 * Draws the deck buttons and turns mouse actions on them into deck commands. The mouse handlers
 * map a point to a row of DeckButtonTable and keep hot_, pressed_ and shuttle_, from which
 * paintEvent draws. A click or shuttle step is not carried out on the spot: it is posted as
 * WM_COMMAND, comes back through WindowProc and reaches OnDeckCommand, which checks the command's
 * rule before sender_ gets a code. Sync Rec is the exception and is posted to the owner.
 */
#include "kovideo/deckctrl.h"

#include "kovadrv/deckstatus.h"
#include "kovacore/kovaapi.h"
#include "kovideo/commandids.h"
#include "kovideo/videotexts.h"
#include "platform/window.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace kovideo {

namespace {

constexpr DWORD kAdjustDvFormat = 264, kDvcpro = 258;

// Indexed by row of DeckButtonTable, so the order must match the table's. The shuttle row is drawn
// as a bar and does not use its entry.
const char* const kGlyphs[] = {"|\u25C0",      "\u25B6|", "\u2016", "\u25C0\u25C0", "\u25B6",
                               "\u25B6\u25B6", "\u25A0",  "SYNC",   "\u25CF",       ""};

// The font made smaller until the label fits the button's width.
QFont FittedFont(QFont font, const QString& label, int width)
{
    // Read through QFontInfo because QFont::pixelSize() is -1 for a font whose size was set in
    // points.
    int pixels = QFontInfo(font).pixelSize();
    while (QFontMetrics(font).horizontalAdvance(label) > width && pixels > 6)
        font.setPixelSize(--pixels);
    return font;
}

} // namespace

DVDeckCtrl::DVDeckCtrl(QWidget* parent, QPoint topLeft, HWND owner, std::function<int()> queryDeckMode)
    : QWidget(parent), owner_(owner), queryDeckMode_(std::move(queryDeckMode)),
      hitMap_(HitMapColours(DrawDeckHitMap())), info_(static_cast<const BYTE*>(GetCordaxAddress()))
{
    setObjectName("DVDeckCtrl");
    setGeometry(QRect(topLeft, QSize(kDeckPanelWidth, kDeckPanelHeight)));
    // Without tracking, Qt sends moves only while a button is held, and no button would turn hot
    // under the pointer.
    setMouseTracking(true);
    BindWindow(this, "DVDeckCtrl");
    show();
}

// Clears the hot and pressed marks of a disabled Sync Rec before NotifyCommand, so that notify
// does not go on reporting its command.
void DVDeckCtrl::SetSyncRecEnabled(bool enabled)
{
    if (enabled == syncRecEnabled_)
        return;
    syncRecEnabled_ = enabled;
    if (!enabled && hot_ == kSyncRecRow)
        hot_ = -1;
    if (!enabled && pressed_ == kSyncRecRow)
        pressed_ = -1;
    NotifyCommand();
    update();
}

int DVDeckCtrl::Hit(QPoint p) const
{
    return DeckHitTest(hitMap_, kDeckPanelWidth, kDeckPanelHeight, p.x(), p.y(), syncRecEnabled_);
}

// The pressed row wins over the hot one, as in paintEvent. notified_ holds the last command
// reported, so notify hears changes only.
void DVDeckCtrl::NotifyCommand()
{
    const int row = pressed_ >= 0 ? pressed_ : hot_;
    const int command = row >= 0 ? DeckButtonTable()[static_cast<std::size_t>(row)].command : 0;
    if (command == notified_)
        return;
    notified_ = command;
    if (notify)
        notify(command);
}

DeckState DVDeckCtrl::ReadDeck() const
{
    DeckState s;
    s.usable = !queryDeckMode_ || queryDeckMode_() == 0;
    s.connected = KdvIsConnectedDV2() != 0;
    s.driverState = KdvGetDriverState();
    s.streamRuns = ZELIsDVStreamRunning() != 0;
    const kovadrv::DeckStatus deckState = kovadrv::ReadDeckStatus(info_);
    s.deckMode = deckState.mode;
    s.status = deckState.flags;
    s.dvcpro = KdvGetAdjustment(kAdjustDvFormat) == static_cast<LONG>(kDvcpro);
    return s;
}

// The kovideo:: prefix is needed because this method hides the free function of the same name. The
// second callback runs the event loop for up to 10 ms a call, so other handlers, this panel's
// included, can run before this returns.
void DVDeckCtrl::StopDeckIfRunning(bool wait)
{
    kovideo::StopDeckIfRunning(
        sender_, wait, [this] { return ReadDeck(); },
        [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

// Driver states 256 to 258 need nothing. In state 528 the current input channel is set again if a
// deck is connected, and no stop is posted. In other states ID_STOP is queued for the owner, and
// OnDeckCommand goes on without waiting for it.
void DVDeckCtrl::StopOwnerPlayback()
{
    const DWORD state = KdvGetDriverState();
    if (state >= 256 && state <= 258)
        return;
    if (state == 528) {
        if (KdvIsConnectedDV2())
            KdvSetInputChannel(KdvGetInputChannel());
        return;
    }
    PostMessage(owner_, WM_COMMAND, ID_STOP, 0);
}

void DVDeckCtrl::OnDeckCommand(int command)
{
    const DeckCommandRule* rule = FindDeckCommand(command);
    if (!rule)
        return;
    if (rule->guarded && queryDeckMode_ && queryDeckMode_() != 0)
        return;
    const int mode = kovadrv::ReadDeckStatus(info_).mode;
    // The shuttle is ignored in modes 0, 1 and 3 to 6; in mode 2, for example, it goes on.
    if (command == kShuttleCommand && (mode == 0 || mode == 1 || (mode >= 3 && mode <= 6)))
        return;
    const bool dvcpro = KdvGetAdjustment(kAdjustDvFormat) == static_cast<LONG>(kDvcpro);
    if (rule->stopOwner == StopOwner::Yes || (rule->stopOwner == StopOwner::OnlyDvcpro && dvcpro))
        StopOwnerPlayback();
    // A rule without a fixed code takes it from the shuttle. shuttle_ is read now, not when the
    // command was posted, so queued shuttle commands all use the latest position; code 0 sends
    // nothing.
    const DWORD code = rule->code ? rule->code : ShuttleCode(shuttle_, mode);
    if (code)
        sender_.SendDeckCommand(code);
}

LRESULT DVDeckCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_COMMAND)
        OnDeckCommand(LOWORD(static_cast<DWORD>(wParam)));
    return 0;
}

void DVDeckCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    const std::vector<DeckButton>& table = DeckButtonTable();
    for (std::size_t row = 0; row < table.size(); ++row) {
        const DeckButton& b = table[row];
        const QRect r(b.position, QSize(b.width, b.height));
        QColor face = palette().button().color();
        if (static_cast<int>(row) == pressed_)
            face = face.darker(130);
        else if (pressed_ < 0 && static_cast<int>(row) == hot_)
            face = face.lighter(115);
        painter.fillRect(r.adjusted(1, 1, -1, -1), face);
        painter.setPen(palette().dark().color());
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        const bool disabled = row == kSyncRecRow && !syncRecEnabled_;
        painter.setPen(disabled ? palette().dark().color() : (row == 8 ? QColor(200, 0, 0) : QColor(0, 0, 0)));
        if (row == kShuttleRow) {
            // At the rest position 5 the bar starts at x = 70, half of the panel's 140 pixels.
            const int x = 10 + shuttle_ * 12;
            painter.fillRect(x, b.position.y() + 6, 6, b.height - 12, QColor(0, 0, 0));
        } else {
            const QString label = QString::fromUtf8(kGlyphs[row]);
            painter.setFont(FittedFont(font(), label, b.width - 4));
            painter.drawText(r, Qt::AlignCenter, label);
        }
    }
}

void DVDeckCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = Hit(event->position().toPoint());
    if (pressed_ == kShuttleRow) {
        shuttleDrag_ = true;
        // The drag is measured in screen coordinates from this point, so only the distance moved
        // counts, not where on the strip it began.
        shuttlePressX_ = static_cast<int>(event->globalPosition().x());
        shuttle_ = 5;
        PostMessage(Hwnd(), WM_COMMAND, kShuttleCommand, 0);
    }
    NotifyCommand();
    update();
}

void DVDeckCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (shuttleDrag_) {
        const int position = ShuttlePosition(static_cast<int>(event->globalPosition().x()) - shuttlePressX_);
        if (position != shuttle_) {
            shuttle_ = position;
            update();
            // Posted only when the position changes, not for each mouse move.
            PostMessage(Hwnd(), WM_COMMAND, kShuttleCommand, 0);
        }
        hot_ = -1;
        return;
    }
    const int hit = Hit(event->position().toPoint());
    if (hit != hot_) {
        hot_ = hit;
        setToolTip(hit >= 0 ? CommandTip(DeckButtonTable()[static_cast<std::size_t>(hit)].command) : QString());
        NotifyCommand();
        update();
    }
}

void DVDeckCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int hit = Hit(event->position().toPoint());
    // Letting go of the shuttle sets it back to 5 and posts once more. A button fires only when
    // released on the row where it was pressed, so sliding off cancels it.
    if (shuttleDrag_) {
        shuttleDrag_ = false;
        shuttle_ = 5;
        PostMessage(Hwnd(), WM_COMMAND, kShuttleCommand, 0);
    } else if (hit >= 0 && hit == pressed_) {
        const int command = DeckButtonTable()[static_cast<std::size_t>(hit)].command;
        PostMessage(command == kSyncRecCommand ? owner_ : Hwnd(), WM_COMMAND, static_cast<WPARAM>(command), 0);
    }
    hot_ = hit;
    pressed_ = -1;
    NotifyCommand();
    update();
}

void DVDeckCtrl::leaveEvent(QEvent*)
{
    // A held button or shuttle keeps its look when the pointer leaves; the release settles it.
    if (pressed_ >= 0)
        return;
    hot_ = -1;
    NotifyCommand();
    update();
}

} // namespace kovideo
