// The overlay: a surface in memory and a widget that shows it over the
// window's key colour.
#include "kovadd.h"

#include "platform/gdi.h"
#include "platform/qtwindow.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>

namespace {

constexpr DWORD kDefaultKey = 0xFF00FF; // magenta, in 0xRRGGBB
constexpr int kRefreshMs = 16;
constexpr int kRefreshSpacing = 4; // a refresh's time to the time between two

class OverlayWidget;

struct Overlay {
    std::mutex lock;
    bool open = false;
    int width = 0, height = 0, format = -1;
    DWORD pitch = 0;
    std::vector<BYTE> surface;
    DWORD key = kDefaultKey;
    bool shown = false;
    RECT source{}, destination{};
    HWND window = 0;
    QPointer<OverlayWidget> widget;
};

Overlay& State()
{
    static Overlay overlay;
    return overlay;
}

std::uint32_t Rgb(int r, int g, int b)
{
    const auto c = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

// BT.601 video levels, as the DV codec writes them.
std::uint32_t YuvToRgb(int y, int u, int v)
{
    const int c = 298 * (y - 16), d = u - 128, e = v - 128;
    return Rgb((c + 409 * e + 128) >> 8, (c - 100 * d - 208 * e + 128) >> 8, (c + 516 * d + 128) >> 8);
}

// The source rectangle as RGB pixels; the caller holds the lock.
std::vector<std::uint32_t> Convert(const Overlay& o, int& width, int& height)
{
    const RECT& s = o.source;
    const int left = std::clamp<int>(s.left, 0, o.width), top = std::clamp<int>(s.top, 0, o.height);
    width = std::clamp<int>(s.right, left, o.width) - left;
    height = std::clamp<int>(s.bottom, top, o.height) - top;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const BYTE* row = o.surface.data() + static_cast<std::size_t>(top + y) * o.pitch;
        std::uint32_t* out = pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const int sx = left + x;
            if (o.format == 1 || o.format == 3) {
                const int w = row[2 * sx] | (row[2 * sx + 1] << 8);
                out[x] = Rgb(((w >> 10) & 31) * 255 / 31, ((w >> 5) & 31) * 255 / 31, (w & 31) * 255 / 31);
                continue;
            }
            const BYTE* pair = row + 4 * (sx / 2);
            const bool uyvy = o.format == 2;
            const int y0 = uyvy ? pair[1 + 2 * (sx & 1)] : pair[2 * (sx & 1)];
            const int u = uyvy ? pair[0] : pair[1], v = uyvy ? pair[2] : pair[3];
            out[x] = YuvToRgb(y0, u, v);
        }
    }
    return pixels;
}

// The overlay as the display shows it: the picture scaled to the widget,
// seen only where the window beneath is painted in the key colour. Composed
// at each refresh, so that painting (also into another's grab) only copies.
class OverlayWidget : public QWidget {
public:
    explicit OverlayWidget(QWidget* parent) : QWidget(parent)
    {
        // Not opaque: what lies beneath is read through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The surface is written behind the widget's back: show what it
        // holds as often as a display refreshes, over what the window
        // paints (its painting layer may come later). A composition that
        // takes long spaces the next one out, so that the GUI thread stays
        // free three quarters of the time for the window's own work (a
        // monitor drawing each notified frame).
        refresh_.setSingleShot(true);
        connect(&refresh_, &QTimer::timeout, this, [this] {
            const auto start = std::chrono::steady_clock::now();
            raise();
            Compose();
            update();
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            refresh_.start(std::max<int>(kRefreshMs, static_cast<int>(kRefreshSpacing * took.count())));
        });
        refresh_.start(kRefreshMs);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Reading the window beneath paints this widget too when it lies
        // in that window: it then adds nothing.
        if (!reading_ && composed_.size() == size())
            QPainter(this).drawImage(0, 0, composed_);
    }

private:
    void Compose()
    {
        Overlay& o = State();
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        HWND window;
        DWORD key;
        {
            std::lock_guard guard(o.lock);
            if (!o.shown)
                return;
            pixels = Convert(o, width, height);
            window = o.window;
            key = o.key & 0xFFFFFF;
        }
        const QImage picture =
            QImage(reinterpret_cast<const uchar*>(pixels.data()), width, height, QImage::Format_ARGB32)
                .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QImage shown = Beneath(window);
        for (int y = 0; y < shown.height(); ++y) {
            auto* out = reinterpret_cast<QRgb*>(shown.scanLine(y));
            const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < shown.width(); ++x)
                if ((out[x] & 0xFFFFFF) == key)
                    out[x] = in[x];
        }
        composed_ = std::move(shown);
    }

    // What the window shows under this widget (black beyond its edges).
    QImage Beneath(HWND window)
    {
        QImage beneath(size(), QImage::Format_RGB32);
        beneath.fill(Qt::black);
        QWidget* bound = QtWindowBinding::WidgetOf(window);
        if (!bound)
            return beneath;
        const QRect area(bound->mapFromGlobal(mapToGlobal(QPoint(0, 0))), size());
        const QRect inside = area.intersected(bound->rect());
        if (inside.isEmpty())
            return beneath;
        reading_ = true;
        const QImage seen = bound->grab(inside).toImage();
        reading_ = false;
        QPainter(&beneath).drawImage(inside.topLeft() - area.topLeft(), seen);
        return beneath;
    }

    QTimer refresh_;
    bool reading_ = false;
    QImage composed_;
};

// Work on the widget: at once on the GUI thread, else queued to it.
void OnGuiThread(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

// Places the widget over the destination (screen coordinates) of the
// window's top-level widget, while the overlay is shown. GUI thread.
void Place(Overlay& o)
{
    HWND window;
    RECT d;
    QPointer<OverlayWidget> widget;
    {
        std::lock_guard guard(o.lock);
        if (!o.shown)
            return;
        window = o.window;
        d = o.destination;
        widget = o.widget;
    }
    QWidget* bound = QtWindowBinding::WidgetOf(window);
    if (!bound)
        return;
    QWidget* top = bound->window();
    if (!widget) {
        widget = new OverlayWidget(top);
        std::lock_guard guard(o.lock);
        o.widget = widget;
    }
    widget->setGeometry(QRect(top->mapFromGlobal(QPoint(d.left, d.top)), QSize(d.right - d.left, d.bottom - d.top)));
    widget->raise();
    widget->show();
    widget->update();
}

} // namespace

extern "C" BOOL DDOpen(DWORD)
{
    std::lock_guard guard(State().lock);
    State().open = true;
    return TRUE;
}

extern "C" BOOL DDClose(DWORD)
{
    DDDestroyOverlay(0);
    std::lock_guard guard(State().lock);
    State().open = false;
    return TRUE;
}

extern "C" BOOL DDGetMiniCaps(void* caps, DWORD)
{
    if (!caps)
        return FALSE;
    // The widget scales freely: any size from a hundredth up.
    const DWORD record[4] = {sizeof record, 0, 1, 0};
    std::memcpy(caps, record, sizeof record);
    return TRUE;
}

extern "C" BOOL DDCanOverlay(DWORD* possible, DWORD)
{
    if (!possible)
        return FALSE;
    std::lock_guard guard(State().lock);
    *possible = State().open ? kDefaultKey : 0;
    return State().open ? TRUE : FALSE;
}

extern "C" BOOL DDCreateOverlay(HWND window, int width, int height, int format)
{
    Overlay& o = State();
    std::lock_guard guard(o.lock);
    RECT client;
    if (!o.open || !o.surface.empty() || width <= 0 || height <= 0 || width > 4096 || height > 4096 || format < 0 ||
        format > 3 || !GetClientRect(window, &client))
        return FALSE;
    o.width = width;
    o.height = height;
    o.format = format;
    o.pitch = static_cast<DWORD>(width) * 2;
    o.surface.assign(static_cast<std::size_t>(o.pitch) * height, 0);
    o.window = window;
    return TRUE;
}

extern "C" BOOL DDDestroyOverlay(DWORD)
{
    Overlay& o = State();
    QPointer<OverlayWidget> widget;
    {
        std::lock_guard guard(o.lock);
        o.surface.clear();
        o.shown = false;
        o.format = -1;
        widget = o.widget;
        o.widget = nullptr;
    }
    OnGuiThread([widget] { delete widget.data(); });
    return TRUE;
}

extern "C" BOOL DDGetInformation(void* info, DWORD)
{
    Overlay& o = State();
    std::lock_guard guard(o.lock);
    if (!info || !o.open)
        return FALSE;
    BYTE record[KOVADD_INFO_SIZE] = {};
    const auto put = [&record](int offset, DWORD v) { std::memcpy(record + offset, &v, 4); };
    put(0, KOVADD_INFO_SIZE);
    put(KOVADD_INFO_BITS, 32);
    put(KOVADD_INFO_RED_MASK, 0xFF0000);
    put(KOVADD_INFO_RED_MASK + 4, 0xFF00);
    put(KOVADD_INFO_RED_MASK + 8, 0xFF);
    put(KOVADD_INFO_WIDTH, static_cast<DWORD>(o.width));
    put(KOVADD_INFO_HEIGHT, static_cast<DWORD>(o.height));
    put(KOVADD_INFO_PITCH, o.pitch);
    void* surface = o.surface.empty() ? nullptr : o.surface.data();
    std::memcpy(record + KOVADD_INFO_SURFACE, &surface, sizeof surface);
    std::memcpy(info, record, sizeof record);
    return TRUE;
}

extern "C" BOOL DDSetColorKey(DWORD low, DWORD, DWORD)
{
    std::lock_guard guard(State().lock);
    State().key = low;
    return State().open ? TRUE : FALSE;
}

extern "C" BOOL DDEnableOverlay(const RECT* source, const RECT* destination, DWORD)
{
    Overlay& o = State();
    {
        std::lock_guard guard(o.lock);
        if (!source || !destination || o.surface.empty() || source->right <= source->left ||
            source->bottom <= source->top || destination->right <= destination->left ||
            destination->bottom <= destination->top)
            return FALSE;
        o.source = *source;
        o.destination = *destination;
        o.shown = true;
    }
    OnGuiThread([&o] { Place(o); });
    return TRUE;
}

extern "C" BOOL DDDisableOverlay(const RECT*, const RECT*, DWORD)
{
    Overlay& o = State();
    QPointer<OverlayWidget> widget;
    {
        std::lock_guard guard(o.lock);
        o.shown = false;
        widget = o.widget;
    }
    OnGuiThread([widget] {
        if (widget)
            widget->hide();
    });
    return TRUE;
}

extern "C" BOOL DDGetOpenStatus()
{
    std::lock_guard guard(State().lock);
    return State().surface.empty() ? FALSE : TRUE;
}

extern "C" void* DDGetSurfaceLinearAddress()
{
    std::lock_guard guard(State().lock);
    return State().surface.empty() ? nullptr : State().surface.data();
}

#ifdef KOVADD_FAMILY_A_NAMES
// Family A's overlay library exports the surface address under its own name too.
extern "C" void* DDGetSurfaceLineraddress() { return DDGetSurfaceLinearAddress(); }
#endif

bool KovaddReadShown(KovaddShown& shown)
{
    Overlay& o = State();
    std::lock_guard guard(o.lock);
    if (!o.shown)
        return false;
    shown.pixels = Convert(o, shown.width, shown.height);
    shown.destination = o.destination;
    shown.colorKey = o.key;
    return true;
}


