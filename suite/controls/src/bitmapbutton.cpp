/*
 * Paints a four-state bitmap button and turns pointer events into a posted command and enter,
 * leave, press and release notices. The event handlers work out a state and hand it to DrawButton,
 * which repaints only on a change; paintEvent then picks the bitmap, recoloured unless there is a
 * mask. HitTest decides for press, move and release whether the pointer is on the button. pressed_
 * carries a press through to its release, and told_ keeps the notices paired.
 */
#include "suite/bitmapbutton.h"

#include "platform/window.h"

#include <QMouseEvent>
#include <QPainter>

namespace kovideo {

namespace {

// 200 becomes 216 and then 192 (0xC0), so near greys fall on the exact ones. From 240 on the sum
// would reach 256 and no longer fit a channel.
int RoundChannel(int v) { return v >= 240 ? 255 : (v + 16) & ~0x1F; }

QRgb Mean(QRgb a, QRgb b)
{
    return qRgb((qRed(a) + qRed(b)) / 2, (qGreen(a) + qGreen(b)) / 2, (qBlue(a) + qBlue(b)) / 2);
}

} // namespace

ThreeDColours ThreeDColours::FromPalette(const QPalette& p)
{
    // The system's colours, whatever the state the widget is drawn in.
    auto colour = [&p](QPalette::ColorRole role) { return p.color(QPalette::Active, role).rgb(); };
    // The order must match the fields of ThreeDColours.
    ThreeDColours c{colour(QPalette::Shadow), colour(QPalette::Dark), colour(QPalette::Button),
                    colour(QPalette::Midlight), colour(QPalette::Light)};
    // A light colour equal to the face or the highlight is their mean.
    if (c.light == c.face || c.light == c.highlight)
        c.light = Mean(c.face, c.highlight);
    return c;
}

QRgb Recolour3D(QRgb pixel, const ThreeDColours& c, bool exact)
{
    const QRgb p = exact ? (pixel & 0xFFFFFF)
                         : static_cast<QRgb>(RoundChannel(qRed(pixel)) << 16 | RoundChannel(qGreen(pixel)) << 8 |
                                             RoundChannel(qBlue(pixel)));
    switch (p & 0xFFFFFF) {
    case 0x000000: return c.darkShadow;
    case 0x808080: return c.shadow;
    case 0xC0C0C0: return c.face;
    case 0xE0E0E0: return c.light;
    case 0xFFFFFF: return c.highlight;
    // The rounded value has lost its alpha, so it is made opaque again; an exact pixel goes back
    // unchanged.
    default: return exact ? pixel : (0xFF000000u | p);
    }
}

MyBitmapBtn::MyBitmapBtn(QWidget* parent, QPoint topLeft, std::array<QImage, 4> bitmaps, QImage mask, int command,
                         HWND owner)
    : QWidget(parent), bitmaps_(std::move(bitmaps)), mask_(std::move(mask)), command_(command), owner_(owner)
{
    // The parameter has been moved from by now, so the member is asked.
    valid_ = !bitmaps_[Normal].isNull();
    setObjectName(QString("MyBitmapBtn%1").arg(command));
    // Without tracking, moves arrive only while a button is held, and a masked button could not
    // light up as the pointer crosses its edge.
    setMouseTracking(true);
    if (valid_)
        setGeometry(QRect(topLeft, bitmaps_[Normal].size()));
    show();
}

void MyBitmapBtn::SetBitmaps(std::array<QImage, 4> bitmaps)
{
    bitmaps_ = std::move(bitmaps);
    update();
}

bool MyBitmapBtn::HitTest(QPoint local) const
{
    if (!rect().contains(local))
        return false;
    return mask_.isNull() || (mask_.pixel(local) & 0xFFFFFF) == 0;
}

void MyBitmapBtn::DrawButton(int state)
{
    if (!isEnabled())
        state = Disabled;
    if (state == state_)
        return;
    state_ = state;
    update();
}

void MyBitmapBtn::Notify(int state)
{
    // The owner keeps one prompt for all its buttons: a 0 from a button that
    // told it nothing would end another button's prompt.
    if (state == 0 && !told_)
        return;
    // Set before the callback, so that a notify which leads back here finds it current.
    told_ = state != 0;
    if (notify)
        notify(state);
}

void MyBitmapBtn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A disabled button paints as disabled whatever state_ holds.
    const int state = isEnabled() ? state_ : Disabled;
    const QImage& bitmap = bitmaps_[static_cast<std::size_t>(state)];
    if (bitmap.isNull())
        return;
    if (!mask_.isNull()) {
        painter.drawImage(0, 0, bitmap);
        return;
    }
    const ThreeDColours colours = ThreeDColours::FromPalette(palette());
    QImage drawn = bitmap.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            drawn.setPixel(x, y, Recolour3D(drawn.pixel(x, y), colours));
    painter.drawImage(0, 0, drawn);
}

void MyBitmapBtn::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !HitTest(event->position().toPoint()))
        return;
    DrawButton(Pressed);
    if (!pressed_) {
        pressed_ = true;
        Notify(1);
    }
}

void MyBitmapBtn::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool on = HitTest(event->position().toPoint());
    DrawButton(on ? Hot : Normal);
    // The press must have begun on this button and end on it. The command is posted, so its
    // handler runs after this event is done.
    if (pressed_ && on && isEnabled())
        PostMessage(owner_, WM_COMMAND, static_cast<WPARAM>(command_), 0);
    // The owner's prompt of the held button ends with the press.
    if (pressed_)
        Notify(0);
    pressed_ = false;
}

void MyBitmapBtn::mouseMoveEvent(QMouseEvent* event)
{
    const bool on = HitTest(event->position().toPoint());
    if (event->buttons() & Qt::LeftButton) {
        // A held button springs up while the pointer is off it and goes down again on return. A
        // drag begun elsewhere does not light it.
        DrawButton(pressed_ && on ? Pressed : Normal);
        return;
    }
    DrawButton(on ? Hot : Normal);
}

void MyBitmapBtn::enterEvent(QEnterEvent*)
{
    if (!isEnabled())
        return;
    DrawButton(Hot);
    Notify(1);
}

void MyBitmapBtn::leaveEvent(QEvent*)
{
    // While held, the button keeps its notice; the release sends the 0 and redraws.
    if (pressed_)
        return;
    DrawButton(Normal);
    Notify(0);
}

void MyBitmapBtn::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    if (!isEnabled()) {
        // Forgetting the press keeps a later release from posting the command.
        pressed_ = false;
        Notify(0);
    }
    // No real state equals -1, so DrawButton is sure to repaint, and it turns Normal into Disabled
    // itself when needed.
    state_ = -1;
    DrawButton(Normal);
}

} // namespace kovideo
