// GDI painting into bound widgets on Qt's offscreen platform: the pixels a
// window shows after each kind of call, from the GUI thread and from another
// thread, and the window's place on the screen.
#include "platform/gdi.h"

#include "platform/qtwindow.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <thread>

namespace {

// A 300 x 200 top-level window at (50, 60) holding the bound window, 200 x
// 100 at (30, 40).
struct Windows {
    Windows()
    {
        top.resize(300, 200);
        top.move(50, 60);
        child = new QWidget(&top);
        child->setGeometry(30, 40, 200, 100);
        child->setAutoFillBackground(true);
        child->setPalette(QPalette(Qt::black));
        binding = new QtWindowBinding(child, "GdiTest", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
        top.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
    }
    HWND hwnd() const { return binding->hwnd(); }
    // What the bound window shows now.
    QImage Shown()
    {
        QCoreApplication::processEvents();
        return child->grab().toImage();
    }
    QWidget top;
    QWidget* child;
    QtWindowBinding* binding;
};

QRgb Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

TEST(Gdi, TheClientAreaAndItsPlaceFollowTheWidgetAlsoForOtherThreads)
{
    Windows w;
    RECT client{};
    ASSERT_TRUE(GetClientRect(w.hwnd(), &client));
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    POINT p{5, 6};
    ASSERT_TRUE(ClientToScreen(w.hwnd(), &p));
    const QPoint expected = w.child->mapToGlobal(QPoint(5, 6));
    EXPECT_EQ(p.x, expected.x());
    EXPECT_EQ(p.y, expected.y());

    w.top.move(150, 160);
    QCoreApplication::processEvents();
    POINT moved{0, 0};
    std::thread([&] { EXPECT_TRUE(ClientToScreen(w.hwnd(), &moved)); }).join();
    EXPECT_EQ(moved.x, w.child->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(moved.y, w.child->mapToGlobal(QPoint(0, 0)).y());

    EXPECT_FALSE(ClientToScreen(12345, &p));
    EXPECT_EQ(GetDC(12345), nullptr);
}

TEST(Gdi, ABitmapIsStretchedIntoTheRectangleTheRightWayUp)
{
    Windows w;
    // Two rows: red, green over blue, white (as stored top-down).
    const DWORD top[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
    // The same picture stored bottom-up.
    const DWORD bottom[4] = {0x000000FF, 0x00FFFFFF, 0x00FF0000, 0x0000FF00};
    struct Case {
        const DWORD* bits;
        LONG height;
    } cases[] = {{top, -2}, {bottom, 2}};
    for (const Case& c : cases) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, c.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC dc = GetDC(w.hwnd());
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), COLORONCOLOR);
        EXPECT_EQ(StretchDIBits(dc, 10, 10, 80, 40, 0, 0, 2, 2, c.bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
        // A source rectangle outside the bitmap paints nothing.
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 10, 10, 1, 0, 2, 2, c.bits, &info, DIB_RGB_COLORS, SRCCOPY), 0);
        EXPECT_EQ(ReleaseDC(w.hwnd(), dc), 1);
        const QImage shown = w.Shown();
        EXPECT_EQ(Rgb(shown, 20, 15), 0xFF0000u);
        EXPECT_EQ(Rgb(shown, 80, 15), 0x00FF00u);
        EXPECT_EQ(Rgb(shown, 20, 45), 0x0000FFu);
        EXPECT_EQ(Rgb(shown, 80, 45), 0xFFFFFFu);
        EXPECT_EQ(Rgb(shown, 5, 5), 0u); // the widget's own black around it
    }
    // The lower row alone, from the bottom-up bitmap.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    HDC dc = GetDC(w.hwnd());
    EXPECT_EQ(StretchDIBits(dc, 100, 60, 40, 20, 0, 0, 2, 1, bottom, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    ReleaseDC(w.hwnd(), dc);
    EXPECT_EQ(Rgb(w.Shown(), 105, 65), 0x0000FFu);
}

TEST(Gdi, FilledRectanglesAndOpaqueTextClippedToTheirRectangle)
{
    Windows w;
    HDC dc = GetDC(w.hwnd());
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    HFONT font =
        CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FIXED_PITCH | FF_MODERN, nullptr);
    const RECT all{0, 0, 200, 100};
    EXPECT_EQ(FillRect(dc, &all, green), 1);
    EXPECT_EQ(SelectObject(dc, font), nullptr);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 0, 0));
    SetTextColor(dc, RGB(255, 255, 255));
    const RECT clip{10, 10, 40, 50};
    const char text[] = "WWWWWWWWWW";
    ASSERT_TRUE(ExtTextOut(dc, 10, 10, ETO_CLIPPED, &clip, text, sizeof text - 1, nullptr));
    ReleaseDC(w.hwnd(), dc);
    DeleteObject(font);
    DeleteObject(green);
    const QImage shown = w.Shown();
    // Behind the text the background colour, white ink on it, nothing past
    // the clip, and below the text's line the green fill.
    int red = 0, white = 0;
    for (int y = 10; y < 22; ++y)
        for (int x = 10; x < 40; ++x) {
            red += Rgb(shown, x, y) == 0xFF0000u;
            white += (Rgb(shown, x, y) & 0x00FF00) != 0 && (Rgb(shown, x, y) & 0x0000FF) != 0;
        }
    EXPECT_GT(red, 100);
    EXPECT_GT(white, 10);
    EXPECT_EQ(Rgb(shown, 45, 12), 0x00FF00u);
    EXPECT_EQ(Rgb(shown, 12, 45), 0x00FF00u);
}

TEST(Gdi, AnotherThreadPaintsAWindowTheGuiThreadHasUsed)
{
    Windows w;
    POINT p{};
    ASSERT_TRUE(ClientToScreen(w.hwnd(), &p)); // the GUI thread knows it
    std::thread([&] {
        HDC dc = GetDC(w.hwnd());
        ASSERT_NE(dc, nullptr);
        HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
        const RECT r{50, 20, 150, 80};
        FillRect(dc, &r, blue);
        EXPECT_EQ(ReleaseDC(w.hwnd(), dc), 1);
        DeleteObject(blue);
    }).join();
    EXPECT_EQ(Rgb(w.Shown(), 100, 50), 0x0000FFu);

    Windows unknown;
    HDC none = nullptr;
    std::thread([&] { none = GetDC(unknown.hwnd()); }).join();
    EXPECT_EQ(none, nullptr);
}

} // namespace
