// The timeline window's fixture: a private board service with a tape, clips
// cut from an mkdvtape tape (each frame with its number burnt in), a
// project made through the engine's API, and the window on Qt's offscreen
// platform with a host that records what the window asks of the view.
#pragma once

#include "decktest.h"
#include "timelinetest.h"

#include "koedit/timelinewindow.h"
#include "media/packedit.h"
#include "suite/dvpicture.h"

#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace koedit {

struct RecordingHost : TimelineHost {
    void MarkModified() override { ++modified; }
    void TakeUndoSnapshot() override { ++snapshots; }
    void DropUndoSnapshot() override { ++dropped; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void OpenInSibling(int clipType, const std::string& path, LONG index, DWORD in, DWORD out) override
    {
        siblings.push_back({clipType, path, index, in, out});
    }
    void EditTransition(LONG index) override { transitions.push_back(index); }
    void EditTitle(LONG index) override { titles.push_back(index); }
    // The view's overlay preview: asked as a play starts; what it shows is
    // the frame the board shows when the window says so.
    bool OverlayActive() const override
    {
        if (overlayAsked)
            overlayAsked();
        return overlay;
    }
    void UpdateOverlay() override { overlayFrames.push_back(BoardFrame()); }
    static mediatest::Frame BoardFrame()
    {
        const BYTE* shown = KdvGetPlaybackFrameAddr(KdvGetPlaybackFrame());
        return shown ? mediatest::Frame(shown, shown + 120000) : mediatest::Frame(); // NTSC
    }

    struct Sibling {
        int clipType;
        std::string path;
        LONG index;
        DWORD in, out;
    };
    int modified = 0, snapshots = 0, dropped = 0;
    std::vector<std::string> messages;
    std::vector<Sibling> siblings;
    std::vector<LONG> transitions, titles;
    bool overlay = false;
    std::function<void()> overlayAsked;
    std::vector<mediatest::Frame> overlayFrames;
};

class TimelineWindowTest : public mediatest::DeckTest {
protected:
    static constexpr std::size_t kFrameSize = 120000; // NTSC
    // Rows of the NTSC normal display with the film strip; on Main AV below
    // the level line of 100 % (a press on a level line edits the level).
    static constexpr int kMainY = 118 + 40, kBandY = 118 + 66, kInsertY = 195 + 20, kTitleY = 242 + 12,
                         kExAudio1Y = 269 + 20;

    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        DeckTest::SetUp();
        source = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("source.dv"), false, 5, {"--scenes", "5"}),
                                       kFrameSize);
        ASSERT_GE(source.size(), 150u);
        for (std::size_t n = 0; n < source.size(); ++n)
            DrawTextIntoDvFrame(2, 2, std::to_string(n), source[n].data());
        clipA = WriteAvi("a.avi", 0, 40);
        clipB = WriteAvi("b.avi", 40, 40);
        clipC = WriteAvi("c.avi", 80, 40);
        clipD = WriteAvi("d.avi", 120, 30);
        wave = timelinetest::WriteWaveFile(Folders().Path("row.wav"), 4 * 48000, 300, -300);
    }

    void TearDown() override
    {
        window.reset();
        DeckTest::TearDown();
    }

    std::string WriteAvi(const std::string& name, std::size_t first, std::size_t count)
    {
        const std::string path = Folders().Path(name);
        EXPECT_NE(mediatest::WriteClipFile(path, {source.begin() + first, source.begin() + first + count}), 0u);
        return path;
    }

    // The window over a started board, shown at the size given.
    void OpenWindow(int width = 1300, int height = 400)
    {
        window = std::make_unique<TimelineWindow>(nullptr, &host);
        window->resize(width, height);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    CMltAvi& Seq() { return window->Sequence(); }

    // The mean colour of an image, or of the decoded DV frame at 1/8 size.
    static QColor Mean(const QImage& image)
    {
        long long r = 0, g = 0, b = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
        const long long n = std::max<long long>(1, static_cast<long long>(image.width()) * image.height());
        return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n));
    }
    // A DV frame decoded to a picture of the size asked.
    static QImage Decoded(const mediatest::Frame& frame, int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        EXPECT_TRUE(suite::DecodeDvPicture(frame.data(), image));
        return image;
    }
    static QColor MeanOfFrame(const mediatest::Frame& frame) { return Mean(Decoded(frame, 90, 60)); }
    static int Distance(QColor a, QColor b)
    {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }

    // Runs the event loop until done or the limit.
    static bool WaitFor(const std::function<bool()>& done, int ms = 30000) { return QTest::qWaitFor(done, ms); }

    void Screenshot(const std::string& name)
    {
        const std::string folder = KOEDIT_TEST_OUTPUT;
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(window->grab().save(QString::fromStdString(folder + "/" + name)));
    }

    std::vector<mediatest::Frame> source;
    std::string clipA, clipB, clipC, clipD, wave;
    RecordingHost host;
    std::unique_ptr<TimelineWindow> window;
};

} // namespace koedit
