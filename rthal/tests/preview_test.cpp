// The picture in the playback module's video window, on Qt's offscreen
// platform: the KOVA device's overlay through kovadd (the surface holds the
// frames the board sends, shown at the window's rectangle on the screen,
// with the colour key under it), the still painted by GDI where no overlay
// runs, the diagnostic text, and the fallback device's grey still.
#include "rthal_fixture.h"

#include "kova/picturecheck.h"
#include "kovadd.h"
#include "platform/gdi.h"
#include "platform/profile.h"
#include "platform/qtwindow.h"
#include "zrsoftdv.h"

#include <QTest>
#include <QWidget>

#include <filesystem>

namespace {

using namespace rthaltest;

constexpr int kLines = 480;
constexpr DWORD kCaptureBusy = 5112; // the common memory's capture-busy flag

struct Yuv {
    BYTE y, u, v;
};
// The four quarters of the test picture: top-left, top-right, bottom-left,
// bottom-right.
constexpr Yuv kQuarters[4] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {180, 128, 128}};

void FillQuarters(BYTE* picture)
{
    for (int y = 0; y < kLines; ++y)
        for (int x = 0; x < 720; x += 2) {
            const Yuv& c = kQuarters[(y >= kLines / 2 ? 2 : 0) + (x >= 360 ? 1 : 0)];
            BYTE* p = picture + y * 1440 + 2 * x;
            p[0] = c.y;
            p[1] = c.u;
            p[2] = c.y;
            p[3] = c.v;
        }
}

// The colour the still of one quarter is painted in: the layer's YUY2 to
// RGB conversion, worked out here.
QRgb Expected(const Yuv& c)
{
    const int u = c.u - 128, v = c.v - 128;
    const auto clamp = [](int x) { return std::clamp(x, 0, 255); };
    return qRgb(clamp(c.y + ((88 * v) >> 6)), clamp(c.y + ((-22 * u - 54 * v) >> 6)), clamp(c.y + ((111 * u) >> 6))) &
           0xFFFFFF;
}

// A top-level window with the playback module's video window in it, and a
// notification window.
struct Windows {
    Windows()
    {
        top.resize(640, 480);
        top.move(40, 30);
        video = new QWidget(&top);
        video->setGeometry(50, 40, 500, 400);
        video->setAutoFillBackground(true);
        video->setPalette(QPalette(Qt::black));
        const auto none = [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); };
        videoBinding = new QtWindowBinding(video, "RthalVideo", none);
        notifyBinding = new QtWindowBinding(&notify, "RthalNotify", none);
        top.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&top));
    }
    HWND Video() const { return videoBinding->hwnd(); }
    HWND Notify() const { return notifyBinding->hwnd(); }
    QImage VideoShown()
    {
        QCoreApplication::processEvents();
        return video->grab().toImage();
    }
    void Save(const std::string& name)
    {
        std::filesystem::create_directories(RTHAL_TEST_OUTPUT);
        top.grab().save(QString::fromStdString((std::filesystem::path(RTHAL_TEST_OUTPUT) / name).string()));
    }
    QWidget top;
    QWidget notify;
    QWidget* video;
    QtWindowBinding* videoBinding;
    QtWindowBinding* notifyBinding;
};

QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Pixels of a rectangle of the image with the colour.
int Count(const QImage& image, const QRect& r, QRgb color)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += At(image, x, y) == (color & 0xFFFFFF);
    return n;
}

// Pixels of the text's ink (black, smoothed at its edges).
int CountInk(const QImage& image, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(image.pixel(x, y)) < 96;
    return n;
}

// Surface pixel (x, y) of an overlay library's surface: its luma, -1 with no surface.
int SurfaceLuma(void* (*address)(), int x, int y)
{
    const auto* surface = static_cast<const BYTE*>(address());
    return surface ? surface[y * 1440 + 2 * x] : -1;
}

class RthalPreviewTest : public DeviceTest {
protected:
    // The board sends frames once the deck is on the DV link; a link that
    // comes up later restarts the output with the still on every slot.
    void WaitForTheDeck() const
    {
        const auto connected = Core<DWORD (*)()>("KdvIsConnectedDV2");
        ASSERT_TRUE(kova::test::WaitUntil([&] { return connected() != 0; }, 60s));
    }
    // The KOVA device of the started board, initialized for w (once the deck
    // is on the DV link when waitForDeck).
    void OpenKovaDevice(const Windows& w, bool waitForDeck, HalDevice*& device) const
    {
        device = create_(2);
        ASSERT_TRUE(device && device->GetInterface(2)) << "not the KOVA device";
        if (waitForDeck) {
            ASSERT_NO_FATAL_FAILURE(WaitForTheDeck());
        }
        ASSERT_TRUE(device->Initialize(w.Notify(), 48000, 0));
    }
    // rthal bound to one board of the families, a frame every 10 ms.
    void BindFamily(const char* hardwareType, const char* board)
    {
        WritePrivateProfileString("Premiere", "HardwareType", hardwareType, "tirvane.ini");
        WritePrivateProfileString("Boards", "Count", "1", "bixapi.ini");
        WritePrivateProfileString("Boards", "Board1", board, "bixapi.ini");
        WritePrivateProfileString("Board", "FramePeriodMs", "10", "tvboard.ini");
        rthal_ = LoadLibrary("rthal.dll");
        ASSERT_TRUE(rthal_);
        create_ = reinterpret_cast<HalDevice* (*)(int)>(GetProcAddress(rthal_, "CreateDeviceObject"));
    }
    // The overlay started at rect, then `frames` frames of the quarters
    // committed to the board.
    static void ShowQuarters(HalDevice* device, const Windows& w, const RECT& rect, int frames)
    {
        ASSERT_TRUE(device->Initialize(w.Notify(), 48000, 0));
        ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));
        ASSERT_EQ(device->Enable(w.Video(), TRUE), 1);
        ASSERT_TRUE(device->CommitFrames(FALSE)); // places the picture: the overlay starts
        for (int n = 0; n < frames; ++n)
            FillQuarters(static_cast<BYTE*>(device->NextFrameBuffer()));
        ASSERT_TRUE(device->CommitFrames(FALSE));
    }
    // Family D's device, and the surface of family A's overlay library that
    // its worker fills.
    struct FamilyD {
        HalDevice* device = nullptr;
        HMODULE overlay = nullptr;
        void* (*address)() = nullptr;
        int Luma(int x, int y) const { return SurfaceLuma(address, x, y); }
    };
    // Family D's device showing `frames` frames of the quarters at rect.
    void ShowFamilyD(const Windows& w, const RECT& rect, int frames, FamilyD& d)
    {
        ASSERT_NO_FATAL_FAILURE(BindFamily("4", "TVD"));
        d.device = create_(2);
        ASSERT_TRUE(d.device);
        ASSERT_STREQ(d.device->GetBoardDescription()->name, "Tirvane TV-D");
        ASSERT_NO_FATAL_FAILURE(ShowQuarters(d.device, w, rect, frames));
        d.overlay = LoadLibrary("tvadd.dll");
        ASSERT_TRUE(d.overlay);
        d.address = reinterpret_cast<void* (*)()>(GetProcAddress(d.overlay, "DDGetSurfaceLineraddress"));
        ASSERT_TRUE(d.address);
    }
};

TEST_F(RthalPreviewTest, TheOverlayShowsTheFramesTheBoardSendsAtTheWindowsPlaceOverTheKey)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    Windows w;
    HalDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenKovaDevice(w, true, device));
    const RECT rect{10, 10, 410, 310}; // 400 x 300: the overlay shows 360 x 240 source pixels
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));
    EXPECT_FALSE(device->SetVideoWindow(w.Notify(), &rect));
    ASSERT_EQ(device->Enable(w.Video(), TRUE), 1);
    ASSERT_TRUE(device->CommitFrames(FALSE)); // places the picture: the overlay starts
    EXPECT_TRUE(DDGetOpenStatus());

    for (int n = 0; n < 20; ++n)
        FillQuarters(static_cast<BYTE*>(device->NextFrameBuffer()));
    ASSERT_TRUE(device->CommitFrames(FALSE));
    // The worker reduces each frame the board sends into the surface (YUY2,
    // 2 x 2 pixels to one): the quarters' values, each at its place.
    const auto* surface = static_cast<const BYTE*>(DDGetSurfaceLinearAddress());
    ASSERT_TRUE(surface);
    BYTE info[KOVADD_INFO_SIZE];
    ASSERT_TRUE(DDGetInformation(info, 0));
    DWORD pitch;
    std::memcpy(&pitch, info + KOVADD_INFO_PITCH, 4);
    const auto pixel = [&](int x, int y) { return surface + y * pitch + 2 * x; };
    ASSERT_TRUE(kova::test::WaitUntil([&] { return pixel(300, 200)[0] == kQuarters[3].y; }, 10s));
    const int at[4][2] = {{40, 40}, {300, 40}, {40, 200}, {300, 200}};
    for (int q = 0; q < 4; ++q) {
        const BYTE* p = pixel(at[q][0], at[q][1]);
        EXPECT_EQ(p[0], kQuarters[q].y) << "quarter " << q;
        EXPECT_EQ(p[1], kQuarters[q].u) << "quarter " << q;
        EXPECT_EQ(pixel(at[q][0] + 1, at[q][1])[1], kQuarters[q].v) << "quarter " << q;
    }

    // Shown at the rectangle's place on the screen, the source the size of
    // the reduced frame.
    KovaddShown shown;
    ASSERT_TRUE(KovaddReadShown(shown));
    const QPoint origin = w.video->mapToGlobal(QPoint(10, 10));
    EXPECT_EQ(shown.destination.left, origin.x());
    EXPECT_EQ(shown.destination.top, origin.y());
    EXPECT_EQ(shown.destination.right - shown.destination.left, 400);
    EXPECT_EQ(shown.width, 360);
    EXPECT_EQ(shown.height, 240);
    EXPECT_EQ(shown.colorKey, 0x000001u); // blue 1 in the display's 0xRRGGBB
    // Under the overlay the window is painted with the key colour.
    const QImage key = w.VideoShown();
    EXPECT_EQ(At(key, 200, 150), qRgb(0, 0, 1) & 0xFFFFFF);
    EXPECT_EQ(At(key, 5, 5), 0u);
    w.Save("rthal-overlay.png");

    // Moved without resizing: placed again at the new place.
    const RECT moved{60, 40, 460, 340};
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &moved));
    ASSERT_TRUE(KovaddReadShown(shown));
    EXPECT_EQ(shown.destination.left, w.video->mapToGlobal(QPoint(60, 40)).x());
    EXPECT_EQ(shown.destination.top, w.video->mapToGlobal(QPoint(60, 40)).y());

    // Disabled: the overlay goes and the frame it showed is painted as the still.
    EXPECT_EQ(device->Enable(w.Video(), FALSE), 1);
    EXPECT_FALSE(DDGetOpenStatus());
    const QImage still = w.VideoShown();
    EXPECT_EQ(At(still, 160, 100), Expected(kQuarters[0]));
    EXPECT_EQ(At(still, 360, 300), Expected(kQuarters[3]));
    w.Save("rthal-overlay-still.png");

    // A window the overlay cannot be made for: the library is given back
    // closed, nothing held.
    ASSERT_EQ(device->Enable(w.Video(), TRUE), 1);
    const HWND bare = RegisterWindow("RthalBare", "", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
    ASSERT_TRUE(device->SetVideoWindow(bare, &rect));
    DWORD possible = 0;
    EXPECT_FALSE(DDCanOverlay(&possible, 0));
    EXPECT_FALSE(DDGetOpenStatus());
    EXPECT_EQ(device->Enable(bare, FALSE), 1);
    DestroyWindow(bare);
    EXPECT_TRUE(device->Release());
}

// A DV frame of ramps (luma across, chroma down), decoded as the playback
// module decodes its clips, played through the KOVA device: the window shows
// it through kovadd's overlay where the device painted the key, as ffmpeg
// decodes the frame.
TEST_F(RthalPreviewTest, TheOverlayShowsAPlayedDvFrameAsFfmpegDecodesItWhereTheKeyIsPainted)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(kLines);
    std::vector<BYTE> ramps(720 * 2 * kLines), decoded(ramps.size());
    for (int y = 0; y < kLines; ++y)
        for (int x = 0; x < 720; x += 2) {
            BYTE* p = ramps.data() + y * 1440 + 2 * x;
            p[0] = p[2] = static_cast<BYTE>(16 + 219 * x / 719);
            p[1] = static_cast<BYTE>(16 + 224 * y / (kLines - 1));
            p[3] = static_cast<BYTE>(240 - 224 * y / (kLines - 1));
        }
    Frame dv(kNtscFrame);
    ASSERT_NE(SoftCodecEncodeDV(&format, ramps.data(), dv.data()), 0);
    ASSERT_EQ(SoftCodecDecodeDV(dv.data(), &format, decoded.data()), 0);
    const std::string dvPath = Folders().Path("ramps.dv");
    kova::test::WriteFileBytes(dvPath, std::string(dv.begin(), dv.end()));

    Windows w;
    HalDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenKovaDevice(w, true, device));
    const RECT rect{10, 10, 410, 310};
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));
    ASSERT_EQ(device->Enable(w.Video(), TRUE), 1);
    ASSERT_TRUE(device->CommitFrames(FALSE));
    for (int n = 0; n < 20; ++n)
        std::memcpy(device->NextFrameBuffer(), decoded.data(), decoded.size());
    ASSERT_TRUE(device->CommitFrames(FALSE));
    // Shown once the bottom-right corner (bright, blue) is on the surface.
    ASSERT_TRUE(kova::test::WaitUntil(
        [&] {
            KovaddShown shown;
            return KovaddReadShown(shown) && shown.width == 360 && qBlue(shown.pixels[239 * 360 + 350]) > 200;
        },
        10s));
    // The window shows the surface from its next repaint on.
    const QPoint at = w.video->mapTo(&w.top, QPoint(10, 10));
    const std::string reference = kova::test::DecodeReference(dvPath, QSize(400, 300), Folders().Path("ramps.rgb"));
    QImage shown;
    double error = 1e9;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = w.top.grab().toImage().copy(at.x(), at.y(), 400, 300);
            return (error = kova::test::PictureError(shown, reference)) < 6.0;
        },
        10000))
        << error;
    w.Save("rthal-overlay-ramps.png");

    // Painted over the key, the right half of the rectangle shows the
    // window's own paint: the overlay is seen through the key only.
    HDC dc = GetDC(w.Video());
    ASSERT_TRUE(dc);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    const RECT right{210, 10, 410, 310};
    FillRect(dc, &right, white);
    ReleaseDC(w.Video(), dc);
    DeleteObject(white);
    QImage covered;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            covered = w.top.grab().toImage().copy(at.x(), at.y(), 400, 300);
            return (covered.pixel(300, 150) & 0xFFFFFF) == 0xFFFFFFu;
        },
        10000));
    EXPECT_EQ(covered.pixel(100, 150), shown.pixel(100, 150));
    EXPECT_EQ(device->Enable(w.Video(), FALSE), 1);
    EXPECT_TRUE(device->Release());
}

TEST_F(RthalPreviewTest, WithoutAnOverlayTheStillIsPaintedIntoTheRectangle)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    Windows w;
    HalDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenKovaDevice(w, false, device));
    const RECT rect{20, 30, 380, 270}; // half the frame's size
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));
    FillQuarters(static_cast<BYTE*>(device->GetStillBuffer()));
    ASSERT_EQ(device->PaintStill(), 1);
    QImage shown = w.VideoShown();
    const int at[4][2] = {{110, 90}, {290, 90}, {110, 210}, {290, 210}};
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(At(shown, at[q][0], at[q][1]), Expected(kQuarters[q])) << "quarter " << q;
    EXPECT_EQ(At(shown, 10, 20), 0u); // outside the rectangle: the window's own black
    EXPECT_EQ(At(shown, 385, 150), 0u);
    w.Save("rthal-still.png");

    // While disabled, a commit repaints the still (no audio was read yet).
    std::memset(device->GetStillBuffer(), 128, 720 * 2 * kLines);
    ASSERT_TRUE(device->CommitFrames(FALSE));
    EXPECT_EQ(At(w.VideoShown(), 110, 90), qRgb(128, 128, 128) & 0xFFFFFF);

    // Enabled while the capture keeps the overlay away: the still repeated
    // between runs is painted where the picture now lies.
    ASSERT_NO_FATAL_FAILURE(WaitForTheDeck());
    ASSERT_EQ(device->Enable(w.Video(), TRUE), 1);
    SetCommonWord(kCaptureBusy, 1);
    const RECT lower{100, 200, 280, 320};
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &lower));
    FillQuarters(static_cast<BYTE*>(device->GetStillBuffer()));
    ASSERT_TRUE(device->CommitFrames(TRUE));
    shown = w.VideoShown();
    EXPECT_EQ(At(shown, 140, 230), Expected(kQuarters[0]));
    EXPECT_EQ(At(shown, 240, 290), Expected(kQuarters[3]));
    SetCommonWord(kCaptureBusy, 0);
    EXPECT_EQ(device->Enable(w.Video(), FALSE), 1);

    // A window without a device context: nothing to paint into.
    const HWND bare = RegisterWindow("RthalBare", "", [](HWND, UINT, WPARAM, LPARAM) { return LRESULT(0); });
    ASSERT_TRUE(device->SetVideoWindow(bare, &rect));
    EXPECT_EQ(device->PaintStill(), 0);
    DestroyWindow(bare);
    EXPECT_TRUE(device->Release());
}

TEST_F(RthalPreviewTest, TheDiagnosticTextTurnsRedWhenFewFramesAreQueued)
{
    ASSERT_NO_FATAL_FAILURE(StartBoard(2));
    Windows w;
    HalDevice* device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenKovaDevice(w, true, device));
    const RECT rect{0, 0, 360, 240};
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));
    ASSERT_EQ(device->Enable(w.Video(), TRUE), 1);
    EXPECT_EQ(device->ShowFrameCounter(TRUE), 1);
    const QRect text(0, 0, 80, 12);
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);

    for (int n = 0; n < 20; ++n)
        FillQuarters(static_cast<BYTE*>(device->NextFrameBuffer()));
    ASSERT_TRUE(device->CommitFrames(FALSE));
    QImage shown = w.VideoShown();
    EXPECT_GT(Count(shown, text, white), 200);
    EXPECT_EQ(Count(shown, text, red), 0);

    // Once the board has sent them all, the queue is short.
    ASSERT_TRUE(
        kova::test::WaitUntil([&] { return static_cast<LONG>(Played()) >= 0 && device->GetFreeFrames() >= 28; }, 10s));
    ASSERT_TRUE(device->CommitFrames(FALSE));
    shown = w.VideoShown();
    EXPECT_GT(Count(shown, text, red), 200);
    EXPECT_GT(CountInk(shown, text), 10); // the text itself
    w.Save("rthal-diagnostic.png");
    EXPECT_EQ(device->Enable(w.Video(), FALSE), 1);
    EXPECT_TRUE(device->Release());
}

TEST_F(RthalPreviewTest, TheFallbackDevicePaintsItsGreyStillAndSafeMode)
{
    // No board service: the board binds but does not open.
    rthal_ = LoadLibrary("rthal.dll");
    ASSERT_TRUE(rthal_);
    create_ = reinterpret_cast<HalDevice* (*)(int)>(GetProcAddress(rthal_, "CreateDeviceObject"));
    Windows w;
    HalDevice* device = create_(2);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetInterface(2), nullptr) << "not the fallback device";
    ASSERT_TRUE(device->Initialize(w.Notify(), 48000, 0));
    const RECT rect{100, 100, 300, 250};
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));
    ASSERT_EQ(device->Enable(w.Video(), TRUE), 1);
    EXPECT_EQ(device->Enable(w.Video(), FALSE), 0); // disabling paints the still
    QImage shown = w.VideoShown();
    const QRgb grey = qRgb(128, 128, 128);
    EXPECT_EQ(At(shown, 200, 175), grey & 0xFFFFFF);
    EXPECT_EQ(At(shown, 90, 90), 0u);

    device->ShowFrameCounter(TRUE);
    ASSERT_TRUE(device->CommitFrames(FALSE));
    shown = w.VideoShown();
    const QRect text(100, 100, 60, 12);
    EXPECT_GT(Count(shown, text, qRgb(255, 255, 255)), 100); // "SafeMode" on white
    EXPECT_GT(CountInk(shown, text), 10);
    EXPECT_EQ(At(shown, 200, 200), grey & 0xFFFFFF);
    w.Save("rthal-fallback.png");
    TakeDialogs();
    EXPECT_TRUE(device->Release());
}

// Board families A, B and C: the overlay their core library fills itself
// (family A in UYVY, B and C in the board's own YUY2) at the size it is
// told, over the colour key, and the frame it showed painted as the still
// once disabled.
TEST_F(RthalPreviewTest, TheFamiliesBoardsFillTheOverlayAndLeaveTheShownFrameAsTheStill)
{
    struct Family {
        const char* board;
        const char* overlay;
        bool uyvy;
    };
    const Family families[] = {
        {"TVA-PRO", "tvadd.dll", true}, {"TVB", "tvbdd.dll", false}, {"TVC", "tvcdd.dll", false}};
    for (const Family& family : families) {
        SCOPED_TRACE(family.board);
        ASSERT_NO_FATAL_FAILURE(BindFamily("0", family.board));
        Windows w;
        HalDevice* device = create_(2);
        ASSERT_TRUE(device && device->GetInterface(2)) << "not the family's device";
        const RECT rect{10, 10, 410, 310};
        ASSERT_NO_FATAL_FAILURE(ShowQuarters(device, w, rect, 20));

        // The family's overlay library (the one rthal bound) holds the surface.
        HMODULE overlay = LoadLibrary(family.overlay);
        ASSERT_TRUE(overlay);
        const auto address = reinterpret_cast<void* (*)()>(GetProcAddress(overlay, "DDGetSurfaceLinearAddress"));
        const auto* surface = static_cast<const BYTE*>(address());
        ASSERT_TRUE(surface);
        const int y = family.uyvy ? 1 : 0, u = family.uyvy ? 0 : 1;
        const auto pixel = [&](int x, int line) { return surface + line * 1440 + 2 * x; };
        // The 400 x 300 rectangle's picture, in the surface's top-left corner.
        ASSERT_TRUE(kova::test::WaitUntil([&] { return pixel(300, 225)[y] == kQuarters[3].y; }, 10s));
        EXPECT_EQ(pixel(500, 100)[y], 0) << "filled beyond the size told";
        const int at[4][2] = {{100, 75}, {300, 75}, {100, 225}, {300, 225}};
        for (int q = 0; q < 4; ++q) {
            EXPECT_EQ(pixel(at[q][0], at[q][1])[y], kQuarters[q].y) << "quarter " << q;
            EXPECT_EQ(pixel(at[q][0], at[q][1])[u], kQuarters[q].u) << "quarter " << q;
        }
        // Placed again (as at the window's repaint): the key colour under the overlay.
        ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));
        EXPECT_EQ(At(w.VideoShown(), 200, 150), qRgb(0, 0, 1) & 0xFFFFFF);
        EXPECT_EQ(At(w.VideoShown(), 5, 5), 0u);
        w.Save(std::string("rthal-family-") + family.board + "-overlay.png");

        // A 200 x 10 rectangle: the board is told at least 30 lines (and
        // fills them from the frames it sends next).
        const RECT flat{10, 10, 210, 20};
        ASSERT_TRUE(device->SetVideoWindow(w.Video(), &flat));
        for (int n = 0; n < 5; ++n)
            FillQuarters(static_cast<BYTE*>(device->NextFrameBuffer()));
        ASSERT_TRUE(device->CommitFrames(FALSE));
        const auto flatSurface = [&] { return static_cast<const BYTE*>(address()); };
        ASSERT_TRUE(kova::test::WaitUntil(
            [&] { return flatSurface() && flatSurface()[29 * 1440 + 2 * 198 + y] == kQuarters[3].y; }, 10s));
        EXPECT_EQ(flatSurface()[30 * 1440 + 2 * 100 + y], 0);
        EXPECT_EQ(flatSurface()[2 * 202 + y], 0);
        ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));

        EXPECT_EQ(device->Enable(w.Video(), FALSE), 1);
        const QImage still = w.VideoShown();
        EXPECT_EQ(At(still, 160, 100), Expected(kQuarters[0]));
        EXPECT_EQ(At(still, 360, 300), Expected(kQuarters[3]));
        w.Save(std::string("rthal-family-") + family.board + "-still.png");
        EXPECT_TRUE(device->Release());
        FreeLibrary(overlay);
        FreeLibrary(std::exchange(rthal_, nullptr));
    }
}

// Family D: the device's worker reduces each frame the board sends into the
// overlay of family A's overlay library, at the level the rectangle's width
// alone allows, halved further by the overlay quality bits.
TEST_F(RthalPreviewTest, FamilyDsOverlayIsReducedByTheRectanglesWidthAndTheQualityBits)
{
    Windows w;
    const RECT rect{10, 10, 410, 310};
    FamilyD d;
    ASSERT_NO_FATAL_FAILURE(ShowFamilyD(w, rect, 20, d));
    HalDevice* device = d.device;
    const auto luma = [&](int x, int y) { return d.Luma(x, y); };
    const auto reducedAs = [&](int x, int y, int quarter) {
        return kova::test::WaitUntil([&] { return luma(x, y) == kQuarters[quarter].y; }, 10s);
    };
    // 400 wide: level 0, two by two pixels to one.
    EXPECT_TRUE(reducedAs(300, 200, 3));
    EXPECT_TRUE(reducedAs(100, 70, 0));
    // The key under the overlay, painted once the overlay is shown.
    EXPECT_EQ(At(w.VideoShown(), 200, 150), qRgb(0, 0, 1) & 0xFFFFFF);
    EXPECT_EQ(At(w.VideoShown(), 5, 5), 0u);
    w.Save("rthal-family-TVD-overlay.png");
    const QImage whole = w.top.grab().toImage();

    // Each size a new overlay, filled by the worker at once: 200 x 100 is wide
    // enough for level 1 (four by four), however low; 100 wide gives level 2.
    struct Case {
        RECT rect;
        int x, y;
    };
    const Case cases[] = {{{10, 10, 210, 110}, 100, 70}, {{10, 10, 110, 310}, 60, 40}};
    for (const Case& c : cases) {
        ASSERT_TRUE(device->SetVideoWindow(w.Video(), &c.rect));
        EXPECT_TRUE(reducedAs(c.x, c.y, 3)) << "width " << c.rect.right - c.rect.left;
    }

    // Quality bits 6: the 360 x 240 source of a 400 x 300 rectangle is halved
    // both ways, so the top-left quarter fills the rectangle.
    ASSERT_TRUE(device->Initialize(w.Notify(), 48000, 6));
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));
    ASSERT_TRUE(reducedAs(300, 200, 3));
    QCoreApplication::processEvents();
    const QImage halved = w.top.grab().toImage();
    const QPoint topLeft = w.video->mapTo(&w.top, QPoint(60, 50)), bottomRight = w.video->mapTo(&w.top, QPoint(360, 270));
    EXPECT_NE(At(whole, topLeft.x(), topLeft.y()), At(whole, bottomRight.x(), bottomRight.y()));
    EXPECT_EQ(At(halved, topLeft.x(), topLeft.y()), At(halved, bottomRight.x(), bottomRight.y()));
    w.Save("rthal-family-TVD-overlay-quality.png");

    // An empty rectangle is taken (nothing can be shown in it).
    const RECT empty{10, 10, 10, 10};
    EXPECT_EQ(device->SetVideoWindow(w.Video(), &empty), 1);
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));

    EXPECT_EQ(device->Enable(w.Video(), FALSE), 1);
    const QImage still = w.VideoShown();
    EXPECT_EQ(At(still, 160, 100), Expected(kQuarters[0]));
    EXPECT_EQ(At(still, 360, 300), Expected(kQuarters[3]));
    w.Save("rthal-family-TVD-still.png");
    EXPECT_TRUE(device->Release());
    FreeLibrary(d.overlay);
}

// Family D leaves a new overlay's surface as it comes (no grey fill): the
// worker is asked to copy the frame the board shows into it at once, also
// when the board sends no further frame.
TEST_F(RthalPreviewTest, FamilyDsNewOverlayIsLeftUnfilledAndGetsTheShownFrameAtOnce)
{
    Windows w;
    const RECT rect{10, 10, 410, 310};
    FamilyD d;
    ASSERT_NO_FATAL_FAILURE(ShowFamilyD(w, rect, 4, d));
    HalDevice* device = d.device;
    const auto luma = [&](int x, int y) { return d.Luma(x, y); };
    // The board has sent the frames written (the ring holds at most two
    // more) and shows the last of them from then on.
    ASSERT_TRUE(kova::test::WaitUntil([&] { return luma(300, 200) == kQuarters[3].y; }, 10s));
    ASSERT_TRUE(kova::test::WaitUntil([&] { return device->GetQueuedFrames() == 2; }, 10s));

    // A 200 x 100 rectangle: a new overlay at level 1, the frame 180 x 120
    // in its corner, the rest of the surface as it was made.
    const RECT small{10, 10, 210, 110};
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &small));
    EXPECT_TRUE(kova::test::WaitUntil([&] { return luma(100, 70) == kQuarters[3].y; }, 10s));
    EXPECT_EQ(luma(40, 20), kQuarters[0].y);
    EXPECT_EQ(luma(300, 100), 0) << "the new surface was filled";
    EXPECT_EQ(luma(600, 20), 0) << "the new surface was filled";
    w.Save("rthal-family-TVD-new-overlay.png");

    EXPECT_EQ(device->Enable(w.Video(), FALSE), 1);
    EXPECT_TRUE(device->Release());
    FreeLibrary(d.overlay);
}

// Family C's output to tape: the board sends DV frames, and the preview
// thread copies the picture slot of each frame sent, half its lines, into
// the overlay.
TEST_F(RthalPreviewTest, FamilyCsTapeOutputIsPreviewedFromThePictureRing)
{
    ASSERT_NO_FATAL_FAILURE(BindFamily("0", "TVC"));
    Windows w;
    HalDevice* device = create_(2);
    ASSERT_TRUE(device && device->GetInterface(2)) << "not the family's device";
    HMODULE board = LoadLibrary("tvccore.dll");
    ASSERT_TRUE(board);
    // Tape output armed, the deck driven by its time-code control.
    reinterpret_cast<BOOL (*)(DWORD, LONG)>(GetProcAddress(board, "KdvSetAdjustment"))(266, 1);
    auto* common = static_cast<BYTE*>(reinterpret_cast<void* (*)()>(GetProcAddress(board, "KdvGetCommonMem"))());
    std::atomic_ref<DWORD>(*reinterpret_cast<DWORD*>(common + 5132)).store(1);

    ASSERT_TRUE(device->Initialize(w.Notify(), 48000, 0));
    const RECT rect{10, 10, 410, 310};
    ASSERT_TRUE(device->SetVideoWindow(w.Video(), &rect));
    ASSERT_EQ(device->Enable(w.Video(), TRUE), 1);
    ASSERT_EQ(device->Play(0, 40, 0), 1);
    for (int n = 0; n < 20; ++n) {
        void* picture = nullptr;
        void* dv = nullptr;
        ASSERT_EQ(device->GetLastFrameBuffers(&picture, &dv), 0);
        ASSERT_TRUE(picture && dv) << "not a DV slot of the tape output";
        FillQuarters(static_cast<BYTE*>(picture));
        std::memset(dv, 0, kNtscFrame);
        ASSERT_TRUE(device->CommitFrames(FALSE));
    }
    HMODULE overlay = LoadLibrary("tvcdd.dll");
    ASSERT_TRUE(overlay);
    const auto address = reinterpret_cast<void* (*)()>(GetProcAddress(overlay, "DDGetSurfaceLinearAddress"));
    ASSERT_TRUE(kova::test::WaitUntil(
        [&] {
            const auto* surface = static_cast<const BYTE*>(address());
            return surface && surface[100 * 1440 + 2 * 100] == kQuarters[0].y;
        },
        10s));
    // Half the lines of the frame's left half: the top-left quarter, and
    // below it, from line 120 of the surface on, still the first quarter.
    const auto* surface = static_cast<const BYTE*>(address());
    EXPECT_EQ(surface[200 * 1440 + 2 * 300], kQuarters[0].y);
    EXPECT_EQ(surface[200 * 1440 + 2 * 300 + 1], kQuarters[0].u);
    w.Save("rthal-family-TVC-tape-preview.png");

    ASSERT_EQ(device->Stop(), 1);
    EXPECT_EQ(device->Enable(w.Video(), FALSE), 1);
    EXPECT_TRUE(device->Release());
    FreeLibrary(overlay);
    FreeLibrary(board);
}

} // namespace
