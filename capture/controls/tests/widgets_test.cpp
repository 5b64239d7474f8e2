// The bitmap button and the deck panel on Qt's offscreen platform; the
// panel against a private board service.
#include "kovideo/commandids.h"
#include "kovideo/deckctrl.h"
#include "suite/bitmapbutton.h"

#include "kovacore/kovaapi.h"
#include "platform/lasterror.h"
#include "platform/window.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QDir>
#include <QMouseEvent>
#include <QTimer>

#include <optional>

using namespace kovideo;
using namespace std::chrono_literals;
using kova::test::WaitUntil;

namespace {

// Each round empties the platform message queue, gives Qt a turn and only then tests the
// condition, so a WM_COMMAND waiting for the owner window is delivered before the test looks for
// it. False means the timeout passed first.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    return WaitUntil(
        [&] {
            // The owner is a plain window: its messages are pumped here.
            while (PumpOneMessage())
                ;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        timeout);
}

TEST(BitmapButton, RecoloursTheGreysToTheThreeDColours)
{
    // Five different values, so a result shows which field of the struct was picked.
    const ThreeDColours c{0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404, 0xFF050505};
    EXPECT_EQ(Recolour3D(qRgb(200, 200, 200), c), c.face); // rounds to 0xC0C0C0
    // With the third argument true the face grey is neither replaced nor rounded: 200 stays 200
    // and does not become 192.
    EXPECT_EQ(Recolour3D(qRgb(200, 200, 200), c, true), qRgb(200, 200, 200));
    EXPECT_EQ(Recolour3D(qRgb(0, 0, 0), c), c.darkShadow);
    // The three channels differ here and still match the highlight, so the comparison must come
    // after the rounding.
    EXPECT_EQ(Recolour3D(qRgb(250, 245, 255), c), c.highlight);
    EXPECT_EQ(Recolour3D(qRgb(128, 128, 128), c, true), c.shadow);
    // 10 goes to 0, 100 to 96 and 250 to 255. The results are unequal, so no 3D colour replaces
    // them.
    EXPECT_EQ(Recolour3D(qRgb(10, 100, 250), c), qRgb(0, 96, 255)); // not a grey: rounded only
}

// Gives each test a plain owner window that records the command ids sent to it, and an exposed
// host widget to put a button on. Qt events and the owner's messages travel separately, so a test
// has to pump both before it reads commands_.
class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The callback holds this fixture's address, so the window must be gone before commands_
        // is.
        owner_ = RegisterWindow("ButtonOwner", "ButtonOwner", [this](HWND, UINT message, WPARAM wParam, LPARAM) {
            if (message == WM_COMMAND)
                commands_.push_back(LOWORD(static_cast<DWORD>(wParam)));
            return LRESULT(0);
        });
        host_.resize(120, 60);
        host_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
    }
    void TearDown() override { DestroyWindow(owner_); }

    // Flat 20x20 pictures, each in its own grey, so one grabbed pixel tells which look was drawn.
    // The second, 224 or 0xE0, is the hot look and the last, black, the disabled one.
    static std::array<QImage, 4> Bitmaps()
    {
        std::array<QImage, 4> b;
        const QColor colours[] = {QColor(192, 192, 192), QColor(224, 224, 224), QColor(128, 128, 128), Qt::black};
        for (int i = 0; i < 4; ++i) {
            b[i] = QImage(20, 20, QImage::Format_RGB32);
            b[i].fill(colours[i]);
        }
        return b;
    }

    // Used before checking that no command came. There is no condition to wait for then, so Qt
    // runs for 50 ms and whatever was queued for the owner is delivered.
    void Settle()
    {
        QTest::qWait(50);
        while (PumpOneMessage())
            ;
    }

    HWND owner_ = 0;
    QWidget host_;
    std::vector<int> commands_;
};

TEST_F(ButtonTest, ClickPostsTheCommandOnlyWhenReleasedOnTheButton)
{
    // The button takes its 20x20 size from the bitmaps, so (5, 5) and (6, 6) lie on it and (40, 5)
    // lies outside.
    MyBitmapBtn button(&host_, {10, 10}, Bitmaps(), QImage(), ID_CAPTURE, owner_);
    ASSERT_TRUE(button.Valid());
    EXPECT_EQ(button.size(), QSize(20, 20));
    std::vector<int> notices;
    button.notify = [&](int state) { notices.push_back(state); };

    QTest::mouseClick(&button, Qt::LeftButton, {}, {5, 5});
    ASSERT_TRUE(PumpUntil([&] { return commands_.size() == 1; }));
    EXPECT_EQ(commands_[0], ID_CAPTURE);
    // Only the first and last notices are checked, since the test does not fix how many come
    // between them.
    EXPECT_EQ(notices.front(), 1);
    EXPECT_EQ(notices.back(), 0) << "the press ends with the release";

    // Pressed, slid off and released outside: nothing.
    QTest::mousePress(&button, Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(button.CurrentState(), MyBitmapBtn::Pressed);
    QTest::mouseMove(&button, {40, 5});
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {40, 5});
    Settle();
    // Still the one command of the click above.
    EXPECT_EQ(commands_.size(), 1u);
    EXPECT_EQ(button.CurrentState(), MyBitmapBtn::Normal);

    // Slid back on before the release: the command.
    QTest::mousePress(&button, Qt::LeftButton, {}, {5, 5});
    QTest::mouseMove(&button, {40, 5});
    QTest::mouseMove(&button, {6, 6});
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {6, 6});
    ASSERT_TRUE(PumpUntil([&] { return commands_.size() == 2; }));

    // Disabled: its disabled look, and no command.
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentState(), MyBitmapBtn::Disabled);
    QTest::mouseClick(&button, Qt::LeftButton, {}, {5, 5});
    Settle();
    EXPECT_EQ(commands_.size(), 2u);
    // Without a mask the bitmap is recoloured, so the black picture shows in the palette's shadow
    // colour. The & 0xFFFFFF leaves alpha out of the comparison.
    EXPECT_EQ(button.grab().toImage().pixel(5, 5) & 0xFFFFFF,
              QApplication::palette().shadow().color().rgb() & 0xFFFFFF); // black is the dark shadow
}

// The owner keeps one prompt for all its buttons, so a button tells it 0
// only after a 1 of its own: turned off or left without having been
// entered or pressed, it tells nothing.
TEST_F(ButtonTest, TellsItsOwnerReleasedOnlyAfterEnteredOrPressed)
{
    MyBitmapBtn button(&host_, {10, 10}, Bitmaps(), QImage(), ID_CAPTURE, owner_);
    std::vector<int> notices;
    button.notify = [&](int state) { notices.push_back(state); };
    QEvent leave(QEvent::Leave);

    button.setEnabled(false);
    button.setEnabled(true);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(notices, std::vector<int>{}) << "never entered nor pressed";

    // Enter and leave are sent by hand, so the sequence does not depend on where the pointer
    // happens to be.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&button, &enter);
    button.setEnabled(false);
    QApplication::sendEvent(&button, &leave);
    // Turning the button off already gave the 0, so the leave that follows must not add another.
    EXPECT_EQ(notices, (std::vector<int>{1, 0})) << "entered, then turned off under the pointer";

    notices.clear();
    button.setEnabled(true);
    QTest::mousePress(&button, Qt::LeftButton, {}, {5, 5});
    button.setEnabled(false);
    QApplication::sendEvent(&button, &leave);
    button.setEnabled(true);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, {5, 5});
    // The 0 comes when the held button is turned off. Neither the leave, turning it on again nor
    // the late release may repeat it.
    EXPECT_EQ(notices, (std::vector<int>{1, 0})) << "pressed, turned off while held, then let go";
}

TEST_F(ButtonTest, MaskedButtonTakesOnlyItsBlackPixels)
{
    // Black in the upper left 10x10 pixels and white elsewhere: (5, 5) takes a click and (15, 15)
    // does not.
    QImage mask(20, 20, QImage::Format_RGB32);
    mask.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            mask.setPixel(x, y, qRgb(0, 0, 0));
    MyBitmapBtn button(&host_, {10, 10}, Bitmaps(), mask, ID_STOP, owner_);
    QTest::mouseClick(&button, Qt::LeftButton, {}, {15, 15});
    Settle();
    EXPECT_TRUE(commands_.empty());
    QTest::mouseClick(&button, Qt::LeftButton, {}, {5, 5});
    ASSERT_TRUE(PumpUntil([&] { return commands_.size() == 1; }));
    // With a mask the bitmap is drawn as it stands.
    EXPECT_EQ(button.grab().toImage().pixel(15, 15) & 0xFFFFFF, 0xE0E0E0u); // hot look after the click
}

TEST(DeckPanelNotify, TellsTheButtonDrawnHotOrPressedAndNoneAfterwards)
{
    QWidget host;
    host.resize(160, 150);
    DVDeckCtrl panel(&host, {10, 10}, 0, [] { return 0; });
    std::vector<int> told;
    panel.notify = [&](int command) { told.push_back(command); };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const auto& table = DeckButtonTable();
    // A table position is the button's top left corner within the panel; 3 pixels further is
    // inside it.
    const auto at = [&](int row) { return table[static_cast<std::size_t>(row)].position + QPoint(3, 3); };
    // Qt gives a move no button of its own, only the held ones. A release passes NoButton as held
    // because the button is already up.
    const auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, panel.mapToGlobal(p), button, held, Qt::NoModifier);
        QApplication::sendEvent(&panel, &event);
    };
    mouse(QEvent::MouseMove, at(4), Qt::NoButton);
    mouse(QEvent::MouseMove, at(6), Qt::NoButton);
    // Held on one button, the pointer over another tells nothing new.
    mouse(QEvent::MouseButtonPress, at(6), Qt::LeftButton);
    mouse(QEvent::MouseMove, at(4), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at(4), Qt::NoButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&panel, &leave);
    // The two moves tell rows 4 and 6. The press on 6 adds nothing, as 6 was told already, and
    // neither does the held move to 4. The release over 4 tells 4, and the leave tells 0.
    EXPECT_EQ(told, (std::vector<int>{table[4].command, table[6].command, table[4].command, 0}));
}

class DeckPanelTest : public kova::test::KovaTest {};

// Runs the panel against a board service of its own. The service must be ready before VPOpen, and
// the device connected before any button is clicked.
TEST_F(DeckPanelTest, ButtonsDriveTheDeckAndAStopWaitKeepsTheInterfaceRunning)
{
    kova::test::BoardService service(Folders(), {});
    ASSERT_TRUE(service.Ready()) << service.ReadLog();
    ASSERT_TRUE(VPOpen(1)) << std::hex << GetLastError();
    ASSERT_TRUE(WaitUntil([] { return KdvIsConnectedDV2() != 0; }));
    std::vector<int> ownerCommands;
    const HWND owner = RegisterWindow("DeckOwner", "DeckOwner", [&](HWND, UINT message, WPARAM wParam, LPARAM) {
        if (message == WM_COMMAND)
            ownerCommands.push_back(LOWORD(static_cast<DWORD>(wParam)));
        return LRESULT(0);
    });
    {
        // The inner block destroys the panel and its host before the owner window is destroyed and
        // the board closed.
        QWidget host;
        host.resize(160, 150);
        DVDeckCtrl panel(&host, {10, 10}, owner, [] { return 0; });
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        const auto& table = DeckButtonTable();

        // Play: the owner is told to stop first, then the deck plays.
        QTest::mouseClick(&panel, Qt::LeftButton, {}, table[4].position + QPoint(3, 3));
        ASSERT_TRUE(PumpUntil([] { return KdvDeckStatus() == 7; }, 30s));
        // The list is read once the deck is playing and holds ID_STOP alone: Play itself is not
        // sent to the owner.
        EXPECT_EQ(ownerCommands, std::vector<int>{ID_STOP});

        // Sync Rec goes to the owner; disabled, it is no button at all.
        QTest::mouseClick(&panel, Qt::LeftButton, {}, table[kSyncRecRow].position + QPoint(3, 3));
        ASSERT_TRUE(PumpUntil([&] { return ownerCommands.size() == 2; }));
        EXPECT_EQ(ownerCommands.back(), kSyncRecCommand);
        panel.SetSyncRecEnabled(false);
        QTest::mouseClick(&panel, Qt::LeftButton, {}, table[kSyncRecRow].position + QPoint(3, 3));
        QTest::qWait(100);
        EXPECT_EQ(ownerCommands.size(), 2u);

        // The stop before the board is used waits for the deck while
        // the interface keeps running.
        ASSERT_TRUE(PumpUntil([] { return ZELIsDVStreamRunning() != 0; }, 30s));
        // The timer can tick only if StopDeckIfRunning lets the event loop run while it waits. At
        // 20 ms a tick, 500 ms has room for about 25, so asking for more than 10 leaves a margin
        // for a slow machine.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        panel.StopDeckIfRunning(true);
        // Read straight after the call with no pumping between, so the call itself must have
        // waited for the deck.
        EXPECT_EQ(KdvDeckStatus(), 2u);
        EXPECT_GT(ticks, 10); // at least the 500 ms after the stop
        QApplication::processEvents();
        QDir().mkpath(KOVA_TEST_OUTPUT);
        EXPECT_TRUE(host.grab().save(QString(KOVA_TEST_OUTPUT) + "/kovideo_deck_panel.png"));
    }
    DestroyWindow(owner);
    VPClose();
}

} // namespace
