/*
 * Turns clicks and shuttle movement on a deck panel into deck codes, and sends such codes to the
 * device. A hidden colour map gives the button under a point, the button's command leads to a
 * rule, and shuttle offsets pass through a position to a code. Sending retries while the interface
 * is pumped, so other handlers can run in the middle of a send or of the wait for a stop.
 */
#include "suite/deckpanel.h"

#include "kovacore/kovaapi.h"
#include "platform/timer.h"
#include "platform/window.h"

#include <QCoreApplication>
#include <QPainter>

namespace kovideo {

namespace {

constexpr DWORD kStopCode = 130;
constexpr DWORD kStopWaitMs = 5000, kSettleMs = 500;
// Bit of DeckState::status that must be set before deckMode counts as the deck's answer.
constexpr BYTE kAnswered = 0x40;

const DeckCommandRule kRules[] = {
    {32817, true, StopOwner::Yes, 70},          {32818, false, StopOwner::No, 66},
    {32819, false, StopOwner::Yes, 69},         {32820, false, StopOwner::No, 71},
    {32821, true, StopOwner::Yes, 73},          {32822, true, StopOwner::Yes, 72},
    {32823, true, StopOwner::OnlyDvcpro, 68},   {32824, true, StopOwner::OnlyDvcpro, 67},
    {kShuttleCommand, true, StopOwner::Yes, 0}, {32844, true, StopOwner::Yes, 87},
    {32845, true, StopOwner::Yes, 88},          {32846, true, StopOwner::Yes, 89},
    {32847, true, StopOwner::Yes, 90},          {32848, true, StopOwner::Yes, 91},
};

// The pump of the user interface: the platform's messages (the wheel
// dropped) and Qt's events.
void PumpInterface()
{
    PumpOneMessage();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

} // namespace

// DeckHitTest returns an index into this table, so the order matters: the kSyncRecCommand row must
// stay at kSyncRecRow. Hit colours must be unique and differ from the black background. They are
// COLORREFs with red in the low byte, so 0x0000FF is red.
const std::vector<DeckButton>& DeckButtonTable()
{
    static const std::vector<DeckButton> table = {
        {0x0000FF, {4, 28}, 24, 24, 32821},  {0x00FF00, {71, 28}, 24, 24, 32822},
        {0xFF0000, {29, 35}, 40, 20, 32819}, {0x00FFFF, {12, 49}, 26, 28, 32823},
        {0x808080, {41, 57}, 28, 28, 32817}, {0xFFFF00, {92, 49}, 26, 28, 32824},
        {0xFF00FF, {29, 94}, 40, 20, 32818}, {0x000080, {4, 80}, 24, 24, kSyncRecCommand},
        {0x800000, {71, 80}, 24, 24, 32820}, {0xFFFFFF, {0, 0}, 140, 24, kShuttleCommand},
    };
    return table;
}

QImage DrawDeckHitMap()
{
    QImage map(kDeckPanelWidth, kDeckPanelHeight, QImage::Format_RGB32);
    map.fill(Qt::black);
    QPainter painter(&map);
    // Where rectangles overlap, the later row wins: pixel (14, 51) lies in rows 0 and 3 and reads
    // as row 3.
    for (const DeckButton& b : DeckButtonTable())
        painter.fillRect(b.position.x(), b.position.y(), b.width, b.height,
                         QColor(GetRValue(b.hitColour), GetGValue(b.hitColour), GetBValue(b.hitColour)));
    return map;
}

// Stores the pixels row by row without padding, the layout that DeckHitTest indexes as y * width +
// x.
std::vector<COLORREF> HitMapColours(const QImage& map)
{
    std::vector<COLORREF> colours;
    colours.reserve(static_cast<std::size_t>(map.width()) * map.height());
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const QRgb p = map.pixel(x, y);
            colours.push_back(RGB(qRed(p), qGreen(p), qBlue(p)));
        }
    return colours;
}

// A map that is not empty must hold width * height entries, since only the point is checked
// against these bounds. The result is -1 for background, and for the Sync Rec button while it is
// disabled.
int DeckHitTest(const std::vector<COLORREF>& map, int width, int height, int x, int y, bool syncRecEnabled)
{
    if (map.empty() || x < 0 || y < 0 || x >= width || y >= height)
        return -1;
    const COLORREF colour = map[static_cast<std::size_t>(y) * width + x];
    const std::vector<DeckButton>& table = DeckButtonTable();
    for (std::size_t row = 0; row < table.size(); ++row)
        if (table[row].hitColour == colour && (syncRecEnabled || row != kSyncRecRow))
            return static_cast<int>(row);
    return -1;
}

// Integer division truncates toward zero, so negative offsets are mirrored and rounded on their
// own: -18 gives -(23 / 12) = -1 and position 4, while -19 gives -(24 / 12) = -2 and position 3.
int ShuttlePosition(int offset)
{
    if (offset < -54)
        return 0;
    if (offset >= 54)
        return 10;
    // Bands of 12 pixels, the centre one from -6 to 5.
    return 5 + (offset >= -6 ? (offset + 6) / 12 : -((-offset + 5) / 12));
}

// Zero means that there is no code, either for a position outside 0 to 10 or for a centred shuttle
// in deck modes 10 and 14. The deck mode matters at position 5 only.
DWORD ShuttleCode(int position, int deckMode)
{
    static const DWORD kCodes[11] = {0x7F97, 0x7F96, 0x7F95, 0x7F94, 0x7F93, 0, 0x7F8F, 0x7F8C, 0x7F87, 0x7F8D, 0x7F91};
    if (position < 0 || position > 10)
        return 0;
    if (position != 5)
        return kCodes[position];
    if (deckMode == 9 || (deckMode >= 18 && deckMode <= 23))
        return 0x7F8E; // reverse pause
    if (deckMode == 10 || deckMode == 14)
        return 0;
    return 0x7F8A; // forward pause
}

const DeckCommandRule* FindDeckCommand(int command)
{
    for (const DeckCommandRule& r : kRules)
        if (r.command == command)
            return &r;
    return nullptr;
}

DeckCommandSender::DeckCommandSender()
    : calls_{[](DWORD code) { return KdvDeckControl(code); }, [] { return KdvIsConnectedDV2() != 0; },
             [] { return timeGetTime(); }, PumpInterface}
{
}

BOOL DeckCommandSender::SendDeckCommand(DWORD code)
{
    // The pump below can dispatch a handler that sends again; that nested call fails at once
    // instead of mixing its code into the running retries.
    if (busy_)
        return FALSE;
    busy_ = true;
    BOOL sent = FALSE;
    const DWORD start = calls_.clock();
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x10 is 32 ms.
    while (calls_.clock() - start < kRetryMs) {
        // Checked before each try, so a deck unplugged during the retries ends them early.
        if (!calls_.connected())
            break;
        if (calls_.control(code)) {
            sent = TRUE;
            break;
        }
        calls_.pump();
    }
    busy_ = false;
    return sent;
}

bool DeckNeedsStop(const DeckState& s)
{
    if (!s.usable || !s.connected || (s.driverState >= 512 && s.driverState <= 514) || s.driverState == 528 ||
        !s.streamRuns || s.deckMode == 1)
        return false;
    // An answered mode decides exactly: 7 to 23 need a stop, 3 and 4 only with DVCPRO. Without an
    // answer the mode is unknown and the stop is sent anyway.
    if (s.status & kAnswered)
        return (s.deckMode >= 7 && s.deckMode <= 23) || ((s.deckMode == 3 || s.deckMode == 4) && s.dvcpro);
    return true;
}

void StopDeckIfRunning(DeckCommandSender& sender, bool wait, const std::function<DeckState()>& read,
                       const std::function<void()>& pump)
{
    if (!DeckNeedsStop(read()))
        return;
    sender.SendDeckCommand(kStopCode);
    if (!wait)
        return;
    // The wait keeps the user interface alive instead of blocking it.
    const DWORD start = timeGetTime();
    // Mode 2 alone is not enough, because without the answer bit it may not be what the deck
    // reports.
    auto stopped = [&] {
        const DeckState s = read();
        return (s.status & kAnswered) && s.deckMode == 2;
    };
    while (!stopped() && timeGetTime() - start < kStopWaitMs)
        pump();
    if (!stopped())
        return;
    // Once the stop is confirmed, the pump runs for another 500 ms; a deck that never confirms
    // skips this.
    const DWORD settled = timeGetTime();
    while (timeGetTime() - settled < kSettleMs)
        pump();
}

} // namespace kovideo
