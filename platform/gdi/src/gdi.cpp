// Device contexts over Qt: each GDI call of a context becomes a step that
// paints with a QPainter; releasing the context runs the steps on the GUI
// thread into the window's layer, a transparent widget over the bound widget.
#include "platform/gdi.h"

#include "platform/qtwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using PaintStep = std::function<void(QPainter&)>;

// Brushes and fonts share this one type, and isFont tells them apart: FillRect refuses a font,
// SelectObject refuses a brush. A brush uses just the colour, a font the fields after it.
struct GdiObject {
    bool isFont = false;
    COLORREF color = 0;
    // Fonts are made on the GUI thread, where the font database lives.
    int height = 0;
    int weight = 0;
    bool italic = false;
    bool fixed = false;
    std::string face;
};

// What one context gathers between GetDC and ReleaseDC. The drawing calls copy the colours, modes
// and font they need into their step, so a later change of these fields does not alter steps
// already recorded.
struct GdiContext {
    HWND hwnd = 0;
    // Run in the order of the calls, so later drawing covers earlier drawing.
    std::vector<PaintStep> steps;
    // Borrowed: the caller still owns the font, and releasing the context does not delete it. Null
    // stands for Qt's default font.
    const GdiObject* font = nullptr;
    COLORREF text = 0;
    COLORREF background = 0xFFFFFF;
    int backgroundMode = OPAQUE;
    int stretchMode = COLORONCOLOR;
};

namespace {

bool OnGuiThread()
{
    // Without an application object there is no GUI thread, so the answer is false and Place falls
    // back on the recorded placements.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QColor Color(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
// The right and bottom edges of a RECT lie just outside it, so {10, 10, 40, 50} becomes 30 x 40
// pixels and ends at column 39 and row 49.
QRect Rect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Where the known windows lie, for the calls made off the GUI thread.
struct Placement {
    QPoint origin;
    QSize size;
};
// Guards g_placements, which the trackers write on the GUI thread while other threads read it in
// Place.
std::mutex g_placementsLock;
std::map<HWND, Placement> g_placements;

// Follows one bound window's place on the screen while its widget lives.
class PlacementTracker : public QObject {
public:
    // Being a child of the widget, the tracker is deleted along with it and needs no other owner.
    PlacementTracker(QWidget* widget, HWND hwnd) : QObject(widget), widget_(widget), hwnd_(hwnd)
    {
        // The widget's own events are not enough: when the top-level window moves, a child widget
        // gets no Move event although its screen position changes. Hence the second filter, needed
        // only if the widget is not itself the top-level window.
        widget->installEventFilter(this);
        if (widget->window() != widget)
            widget->window()->installEventFilter(this);
        Update();
    }
    ~PlacementTracker() override
    {
        // Takes the entry out with the widget, so that other threads stop finding a place for a
        // window that is gone.
        std::lock_guard hold(g_placementsLock);
        g_placements.erase(hwnd_);
    }
    HWND hwnd() const { return hwnd_; }
    void Update()
    {
        // The QPointer turns null when the widget is destroyed, and an event of the top-level
        // window could still arrive then.
        if (!widget_)
            return;
        std::lock_guard hold(g_placementsLock);
        g_placements[hwnd_] = {widget_->mapToGlobal(QPoint(0, 0)), widget_->size()};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)
            Update();
        // The base class lets the event through, so the watched widgets still handle it
        // themselves.
        return QObject::eventFilter(watched, e);
    }

private:
    QPointer<QWidget> widget_;
    HWND hwnd_;
};

// The window's placement: on the GUI thread from its widget (following it
// from now on), elsewhere as last followed.
bool Place(HWND hwnd, Placement& out)
{
    // Widgets may be touched on the GUI thread alone, so other threads skip this block and rely on
    // what a tracker has stored. A window that the GUI thread has not yet asked about is therefore
    // unknown to them.
    if (OnGuiThread()) {
        QWidget* widget = QtWindowBinding::WidgetOf(hwnd);
        if (!widget)
            return false;
        PlacementTracker* tracker = nullptr;
        for (QObject* child : widget->children())
            if (auto* t = dynamic_cast<PlacementTracker*>(child); t && t->hwnd() == hwnd)
                tracker = t;
        if (!tracker)
            tracker = new PlacementTracker(widget, hwnd);
        // Refreshes an existing tracker too, so the answer comes from the widget as it is now and
        // not from the last event.
        tracker->Update();
    }
    std::lock_guard hold(g_placementsLock);
    const auto it = g_placements.find(hwnd);
    if (it == g_placements.end() || !IsWindow(hwnd))
        return false;
    out = it->second;
    return true;
}

// What GDI painted into a window: a transparent layer over its widget.
class GdiLayer : public QWidget {
public:
    explicit GdiLayer(QWidget* widget) : QWidget(widget)
    {
        setObjectName("GdiLayer");
        // Mouse input has to reach the bound widget below, which this layer covers completely.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Keeps Qt from filling a background, so the widget shows through wherever nothing was
        // painted.
        setAttribute(Qt::WA_NoSystemBackground);
        widget->installEventFilter(this);
        setGeometry(widget->rect());
        // Comes after setGeometry, because Grow takes its size from the layer's own width and
        // height.
        Grow();
        raise();
        // A child added to a parent that is already visible stays hidden until it is shown.
        show();
    }

    // Paints into the lasting image and not onto the screen. The image therefore adds up the
    // output of successive contexts, and paintEvent can redraw it whenever Qt asks.
    void Paint(const std::vector<PaintStep>& steps)
    {
        Grow();
        {
            QPainter painter(&image_);
            for (const PaintStep& step : steps) {
                // Each step starts from a fresh painter state; without this pair the clip of one
                // ExtTextOut would also cut the steps after it.
                painter.save();
                step(painter);
                painter.restore();
            }
        }
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parent() && e->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            Grow();
        }
        return QWidget::eventFilter(watched, e);
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }

private:
    // The image covers the widget, keeping what was painted.
    void Grow()
    {
        if (image_.width() >= width() && image_.height() >= height())
            return;
        // Each side takes the larger of old and new, so nothing painted is cut off: a 200 x 100
        // image over a widget resized to 150 x 120 becomes 200 x 120.
        QImage grown(std::max(width(), image_.width()), std::max(height(), image_.height()),
                     QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it has to be cleared before the old picture is
        // drawn in.
        grown.fill(Qt::transparent);
        // The temporary painter ends with this statement, before the image it paints on is moved.
        QPainter(&grown).drawImage(0, 0, image_);
        image_ = std::move(grown);
    }

    QImage image_;
};

// Runs on the GUI thread, directly from ReleaseDC or through its queued call. The widget is looked
// up anew because the window may have closed while the call was waiting; the steps are then
// dropped.
void Deliver(HWND hwnd, const std::vector<PaintStep>& steps)
{
    QWidget* widget = QtWindowBinding::WidgetOf(hwnd);
    if (!widget)
        return;
    // One layer serves all contexts of a window. It is found again among the widget's children, so
    // a new context paints over what earlier ones left.
    GdiLayer* layer = nullptr;
    for (QObject* child : widget->children())
        if (auto* l = dynamic_cast<GdiLayer*>(child))
            layer = l;
    if (!layer)
        layer = new GdiLayer(widget);
    layer->Paint(steps);
}

// Called from within a step, and so on the GUI thread. A null spec gives the default font; an
// empty face or a zero height leaves that property as Qt has it.
QFont MakeFont(const GdiObject* spec)
{
    QFont font = spec && spec->fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    if (!spec)
        return font;
    if (!spec->face.empty())
        font.setFamily(QString::fromStdString(spec->face));
    // The sign of the height is ignored: -12 and 12 both give a font of 12 pixels.
    if (spec->height != 0)
        font.setPixelSize(std::abs(spec->height));
    if (spec->weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(spec->weight, 100, 900)));
    font.setItalic(spec->italic);
    return font;
}

// A copy of the source rectangle of a 32-bit bitmap, top row first, opaque.
QImage SourceImage(const void* bits, const BITMAPINFOHEADER& h, int x, int y, int width, int height)
{
    // In a bitmap header a positive height means bottom-up rows and a negative one top-down rows.
    const bool bottomUp = h.biHeight > 0;
    QImage image(width, height, QImage::Format_RGB32);
    for (int row = 0; row < height; ++row) {
        // A bottom-up bitmap stores its lowest line first, and counts the
        // source rectangle from there.
        const int line = bottomUp ? y + height - 1 - row : y + row;
        const auto* from = static_cast<const std::uint32_t*>(bits) + static_cast<std::size_t>(line) * h.biWidth + x;
        auto* to = reinterpret_cast<std::uint32_t*>(image.scanLine(row));
        for (int column = 0; column < width; ++column)
            to[column] = from[column] | 0xFF000000u;
    }
    return image;
}

} // namespace

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    Placement p;
    if (!rect || !Place(hwnd, p))
        return FALSE;
    *rect = {0, 0, p.size.width(), p.size.height()};
    return TRUE;
}

// Shifts the point in place: with the client area at (80, 100) on the screen, (5, 6) becomes (85,
// 106). On failure the point is left as it was.
BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    Placement p;
    if (!point || !Place(hwnd, p))
        return FALSE;
    point->x += p.origin.x();
    point->y += p.origin.y();
    return TRUE;
}

// The caller has to give the context back through ReleaseDC, which paints and frees it. Null comes
// back for an unknown window, and on another thread also for one the GUI thread has not placed
// yet.
HDC GetDC(HWND hwnd)
{
    Placement p;
    if (!Place(hwnd, p))
        return nullptr;
    auto* dc = new GdiContext;
    dc->hwnd = hwnd;
    return dc;
}

int ReleaseDC(HWND hwnd, HDC dc)
{
    // A context released for the wrong window stays intact and can still be released properly.
    if (!dc || dc->hwnd != hwnd)
        return 0;
    // The steps are taken out first, since the context is gone before a queued delivery runs. They
    // hold copies of what they need and do not refer back to it.
    std::vector<PaintStep> steps = std::move(dc->steps);
    delete dc;
    if (OnGuiThread())
        Deliver(hwnd, steps);
    else if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [hwnd, steps = std::move(steps)] { Deliver(hwnd, steps); }, Qt::QueuedConnection);
    return 1;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* brush = new GdiObject;
    brush->color = color;
    return brush;
}

// The unnamed parameters are accepted and ignored. The low two bits of pitchAndFamily hold the
// pitch and the high four the family; either one can ask for a fixed-width font.
HFONT CreateFont(int height, int, int, int, int weight, DWORD italic, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                 DWORD pitchAndFamily, const char* face)
{
    auto* font = new GdiObject;
    font->isFont = true;
    font->height = height;
    font->weight = weight;
    font->italic = italic != 0;
    font->fixed = (pitchAndFamily & 3) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN;
    font->face = face ? face : "";
    return font;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    delete object;
    return TRUE;
}

// Returns the font selected before, which is null the first time, so a caller cannot take null
// alone as a failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object || !object->isFont)
        return nullptr;
    const GdiObject* before = dc->font;
    dc->font = object;
    return const_cast<GdiObject*>(before);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    if (!dc || !rect || !brush || brush->isFont)
        return 0;
    // The rectangle and colour are copied now, so the caller may delete the brush before the step
    // runs.
    const QRect r = Rect(*rect);
    const QColor color = Color(brush->color);
    dc->steps.push_back([r, color](QPainter& p) { p.fillRect(r, color); });
    return 1;
}

int SetStretchBltMode(HDC dc, int mode)
{
    if (!dc || (mode != COLORONCOLOR && mode != HALFTONE))
        return 0;
    return std::exchange(dc->stretchMode, mode);
}

int StretchDIBits(HDC dc, int xDest, int yDest, int widthDest, int heightDest, int xSrc, int ySrc, int widthSrc,
                  int heightSrc, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (!dc || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY)
        return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Accepts uncompressed 32-bit bitmaps with one plane; SourceImage reads whole 32-bit pixels
    // and relies on this.
    if (h.biSize < sizeof h || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth <= 0 ||
        h.biHeight == 0)
        return 0;
    // The source rectangle has to fit the bitmap: with a width of 2, xSrc = 1 and widthSrc = 2
    // reach column 3 and are refused.
    if (widthDest <= 0 || heightDest <= 0 || widthSrc <= 0 || heightSrc <= 0 || xSrc < 0 || ySrc < 0 ||
        xSrc + widthSrc > h.biWidth || ySrc + heightSrc > std::abs(h.biHeight))
        return 0;
    // Copies the pixels during the call, since the caller may reuse or free its buffer before the
    // step runs.
    const QImage source = SourceImage(bits, h, xSrc, ySrc, widthSrc, heightSrc);
    const QRect target(xDest, yDest, widthDest, heightDest);
    const bool smooth = dc->stretchMode == HALFTONE;
    dc->steps.push_back([source, target, smooth](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.drawImage(target, source);
    });
    return heightSrc;
}

COLORREF SetTextColor(HDC dc, COLORREF color) { return dc ? std::exchange(dc->text, color) : 0; }
COLORREF SetBkColor(HDC dc, COLORREF color) { return dc ? std::exchange(dc->background, color) : 0; }

int SetBkMode(HDC dc, int mode)
{
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    return std::exchange(dc->backgroundMode, mode);
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT count, const int* dx)
{
    // Character spacing through dx is refused, and both rectangle options need a rectangle. Null
    // text is accepted when the count is 0.
    if (!dc || dx || (count && !text) || ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect))
        return FALSE;
    // The count is in bytes of UTF-8, not in characters.
    const QString s = QString::fromUtf8(text, static_cast<qsizetype>(count));
    const QRect r = rect ? Rect(*rect) : QRect();
    const QColor ink = Color(dc->text), background = Color(dc->background);
    const bool opaque = dc->backgroundMode == OPAQUE;
    const GdiObject* spec = dc->font;
    // Copied by value, so that the font may be deleted once the context is released, even if the
    // step is still queued.
    const GdiObject fontSpec = spec ? *spec : GdiObject{};
    const bool hasFont = spec != nullptr;
    // The font is made and measured inside the step because that runs on the GUI thread. The clip
    // is set first so that it also bounds both fills, and the text comes last so that they do not
    // cover it.
    dc->steps.push_back([=](QPainter& p) {
        const QFont font = MakeFont(hasFont ? &fontSpec : nullptr);
        const QFontMetrics metrics(font);
        if (options & ETO_CLIPPED)
            p.setClipRect(r);
        if (options & ETO_OPAQUE)
            p.fillRect(r, background);
        // Separate from ETO_OPAQUE: that option fills the given rectangle, while the opaque
        // background mode fills the box of the text itself.
        if (opaque)
            p.fillRect(QRect(x, y, metrics.horizontalAdvance(s), metrics.height()), background);
        p.setFont(font);
        p.setPen(ink);
        // The caller's y is the top of the text but Qt draws from the baseline: with y = 10 and an
        // ascent of 9 the baseline lies at 19.
        p.drawText(x, y + metrics.ascent(), s);
    });
    return TRUE;
}
