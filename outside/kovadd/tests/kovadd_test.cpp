// The overlay on Qt's offscreen platform: the surface's formats, what is
// shown where, and the open, close and reopen order.
#include "kovadd.h"

#include "platform/gdi.h"
#include "platform/qtwindow.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <cstring>
#include <thread>

namespace {

DWORD InfoWord(const BYTE* info, int offset)
{
    DWORD v;
    std::memcpy(&v, info + offset, 4);
    return v;
}

struct Window {
    Window()
    {
        widget.resize(800, 600);
        widget.move(40, 30);
        binding = new QtWindowBinding(&widget, "KovaddTest", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
        widget.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }
    QWidget widget;
    QtWindowBinding* binding;
};

// Left half white, right half black, in the surface's format.
void FillHalves(BYTE* surface, DWORD pitch, int width, int height, int format)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            BYTE* p = surface + y * pitch + 2 * x;
            const bool white = x < width / 2;
            if (format == 1 || format == 3) {
                const WORD w = white ? 0x7FFF : 0;
                std::memcpy(p, &w, 2);
                std::memcpy(p + 2, &w, 2);
                continue;
            }
            const BYTE luma = white ? 235 : 16;
            const BYTE yuy2[4] = {luma, 128, luma, 128}, uyvy[4] = {128, luma, 128, luma};
            std::memcpy(p, format == 2 ? uyvy : yuy2, 4);
        }
}

// The rectangle of the window painted in the key colour through GDI, as the
// window under an overlay paints it.
void PaintKey(HWND window, const RECT& keyed, COLORREF colour)
{
    HDC dc = GetDC(window);
    ASSERT_TRUE(dc);
    HBRUSH key = CreateSolidBrush(colour);
    FillRect(dc, &keyed, key);
    ReleaseDC(window, dc);
    DeleteObject(key);
}

// The overlay's widget: the window's child other than its GDI layer.
QWidget* OverlayWidget(QWidget& widget)
{
    QWidget* overlay = nullptr;
    for (QWidget* w : widget.findChildren<QWidget*>())
        if (w->objectName() != "GdiLayer")
            overlay = w;
    return overlay;
}

// The widget's picture once the pixel shows the colour, waiting up to 2 s
// of refreshes (the key painted through GDI reaches the window queued).
QImage ShownOnceAt(QWidget& widget, QPoint at, QRgb color)
{
    QImage shown;
    for (int i = 0; i < 100; ++i) {
        QTest::qWait(20);
        shown = widget.grab().toImage();
        if ((shown.pixel(at) & 0xFFFFFF) == color)
            break;
    }
    return shown;
}

class KovaddFormats : public ::testing::TestWithParam<int> {};

TEST_P(KovaddFormats, TheSurfaceShowsWhatWasWrittenAtTheDestination)
{
    Window window;
    const int format = GetParam();
    ASSERT_TRUE(DDOpen(0));
    DWORD possible = 0;
    ASSERT_TRUE(DDCanOverlay(&possible, 0));
    EXPECT_NE(possible, 0u);
    EXPECT_FALSE(DDGetOpenStatus());
    ASSERT_TRUE(DDCreateOverlay(window.binding->hwnd(), 720, 480, format));
    EXPECT_TRUE(DDGetOpenStatus());
    EXPECT_FALSE(DDCreateOverlay(window.binding->hwnd(), 720, 480, format)); // one surface per process
    BYTE info[80] = {};
    ASSERT_TRUE(DDGetInformation(info, 0));
    EXPECT_EQ(InfoWord(info, KOVADD_INFO_BITS), 32u);
    EXPECT_EQ(InfoWord(info, KOVADD_INFO_RED_MASK), 0xFF0000u);
    EXPECT_EQ(InfoWord(info, KOVADD_INFO_HEIGHT), 480u);
    const DWORD pitch = InfoWord(info, KOVADD_INFO_PITCH);
    EXPECT_GE(pitch, 1440u);
    void* surface = nullptr;
    std::memcpy(&surface, info + KOVADD_INFO_SURFACE, sizeof surface);
    ASSERT_EQ(surface, DDGetSurfaceLinearAddress());
    ASSERT_TRUE(DDSetColorKey(0x100000, 0x100000, 0));

    FillHalves(static_cast<BYTE*>(surface), pitch, 720, 480, format);
    const QPoint origin = window.widget.mapToGlobal(QPoint(10, 20));
    const RECT source{0, 0, 360, 240}, destination{origin.x(), origin.y(), origin.x() + 360, origin.y() + 240};
    ASSERT_TRUE(DDEnableOverlay(&source, &destination, 0));
    KovaddShown shown;
    ASSERT_TRUE(KovaddReadShown(shown));
    EXPECT_EQ(shown.width, 360);
    EXPECT_EQ(shown.height, 240);
    EXPECT_EQ(shown.colorKey, 0x100000u);
    EXPECT_EQ(shown.pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(shown.pixels[359], 0xFFFFFFFFu); // the source is the surface's left half: all white

    // The widget covers the destination and shows the picture where the
    // window paints the key (0x100000, red 16): here the destination's left half.
    QWidget* overlay = OverlayWidget(window.widget);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), QRect(10, 20, 360, 240));
    const QRgb background = window.widget.grab().toImage().pixel(300, 30) & 0xFFFFFF;
    ASSERT_NE(background, 0xFFFFFFu);
    ASSERT_NO_FATAL_FAILURE(PaintKey(window.binding->hwnd(), {10, 20, 190, 260}, RGB(16, 0, 0)));
    const QImage painted = ShownOnceAt(window.widget, QPoint(20, 30), 0xFFFFFF);
    EXPECT_EQ(painted.pixel(20, 30) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(painted.pixel(180, 250) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(painted.pixel(300, 30) & 0xFFFFFF, background) << "the overlay shows where no key is";

    const RECT whole{0, 0, 720, 480};
    ASSERT_TRUE(DDEnableOverlay(&whole, &destination, 0));
    ASSERT_TRUE(KovaddReadShown(shown));
    EXPECT_EQ(shown.pixels[719] & 0xFFFFFF, 0u);

    DDDisableOverlay(&whole, &destination, 0);
    EXPECT_FALSE(KovaddReadShown(shown));
    DDDestroyOverlay(0);
    EXPECT_EQ(DDGetSurfaceLinearAddress(), nullptr);
    EXPECT_FALSE(DDGetOpenStatus());
    DDClose(0);
    EXPECT_FALSE(DDCanOverlay(&possible, 0));
    // Open again after the close.
    ASSERT_TRUE(DDOpen(0));
    EXPECT_TRUE(DDCreateOverlay(window.binding->hwnd(), 720, 576, format));
    DDClose(0); // the close ends the surface too
    EXPECT_FALSE(DDGetOpenStatus());
}

INSTANTIATE_TEST_SUITE_P(Formats, KovaddFormats, ::testing::Values(0, 1, 2, 3));

TEST(Kovadd, NothingIsCreatedForAWindowOfNoWidgetOrBeforeTheOpen)
{
    Window window;
    EXPECT_FALSE(DDCreateOverlay(window.binding->hwnd(), 720, 480, 0));
    ASSERT_TRUE(DDOpen(0));
    EXPECT_FALSE(DDCreateOverlay(12345, 720, 480, 0));
    EXPECT_FALSE(DDCreateOverlay(window.binding->hwnd(), 720, 480, 4));
    const RECT r{0, 0, 10, 10};
    EXPECT_FALSE(DDEnableOverlay(&r, &r, 0));
    DDClose(0);
}

TEST(Kovadd, AnotherThreadShowsTheOverlayThroughTheGuiThread)
{
    Window window;
    RECT client;
    ASSERT_TRUE(GetClientRect(window.binding->hwnd(), &client)); // the GUI thread has used the window
    const QPoint origin = window.widget.mapToGlobal(QPoint(100, 50));
    const RECT source{0, 0, 360, 240}, destination{origin.x(), origin.y(), origin.x() + 180, origin.y() + 120};
    std::thread([&] {
        ASSERT_TRUE(DDOpen(0));
        ASSERT_TRUE(DDCreateOverlay(window.binding->hwnd(), 720, 480, 0));
        FillHalves(static_cast<BYTE*>(DDGetSurfaceLinearAddress()), 1440, 720, 480, 0);
        ASSERT_TRUE(DDEnableOverlay(&source, &destination, 0));
        // The window under it painted in the display's default key, magenta.
        PaintKey(window.binding->hwnd(), {100, 50, 280, 170}, RGB(255, 0, 255));
    }).join();
    EXPECT_TRUE(DDGetOpenStatus());
    const QImage shown = ShownOnceAt(window.widget, QPoint(150, 100), 0xFFFFFF);
    QWidget* overlay = OverlayWidget(window.widget);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->geometry(), QRect(100, 50, 180, 120));
    EXPECT_EQ(shown.pixel(150, 100) & 0xFFFFFF, 0xFFFFFFu);

    std::thread([&] {
        DDDisableOverlay(&source, &destination, 0);
        DDDestroyOverlay(0);
        DDClose(0);
    }).join();
    EXPECT_FALSE(DDGetOpenStatus());
    QCoreApplication::processEvents();
    for (QWidget* w : window.widget.findChildren<QWidget*>())
        EXPECT_EQ(w->objectName(), "GdiLayer") << "the overlay's widget outlived it";

    // A window the GUI thread never used cannot be given an overlay elsewhere.
    Window unused;
    ASSERT_TRUE(DDOpen(0));
    BOOL created = TRUE;
    std::thread([&] { created = DDCreateOverlay(unused.binding->hwnd(), 720, 480, 0); }).join();
    EXPECT_FALSE(created);
    DDClose(0);
}

} // namespace
