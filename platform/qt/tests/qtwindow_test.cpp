/*
 * Checks that a QWidget bound through QtWindowBinding can be driven by Win32-style calls on its
 * HWND. Messages posted or sent from worker threads must reach the bound procedure on the GUI
 * thread, which happens while a test runs the event loop through QTest::qWaitFor, PumpOneMessage
 * or exec. Other tests cover key state, the active window, quitting and the life of the handle.
 * Key state is read across threads and outlives a single window, so a test must not leave a key
 * down for the next one.
 */
#include "platform/qtwindow.h"

#include "platform/window.h"
#include "private_runtime_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// Upper limit of 20 s; a qWaitFor ends as soon as its condition holds, so only a failing wait
// takes this long.
constexpr int kWaitMs = 20000;

// A top-level widget that counts the wheel turns it is given.
class WheelCounter : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        ++wheels;
        e->accept();
    }
};

// The event must come from new, since postEvent takes ownership of it. The widget gets it only
// when the event loop next runs.
void PostWheel(QWidget* widget)
{
    QCoreApplication::postEvent(widget, new QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 120),
                                                         Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
}

// A bound widget whose procedure records the messages it runs and the thread
// it ran them on.
struct BoundWidget {
    BoundWidget()
    {
        widget = new WheelCounter;
        widget->setWindowTitle("bound");
        // The procedure captures this, so a BoundWidget must not be copied or moved. It answers
        // wParam + 1, and on_gui_thread stays false once a single call came on another thread.
        binding = new QtWindowBinding(widget, "KovaQtTest", [this](HWND, UINT message, WPARAM wParam, LPARAM) {
            seen.push_back({message, wParam});
            on_gui_thread = on_gui_thread && QThread::currentThread() == qApp->thread();
            widget->setProperty("last", static_cast<qulonglong>(wParam));
            return static_cast<LRESULT>(wParam + 1);
        });
    }
    ~BoundWidget() { delete widget; }

    QPointer<WheelCounter> widget;
    QtWindowBinding* binding;
    std::vector<std::pair<UINT, WPARAM>> seen;
    bool on_gui_thread = true;
};

using Seen = std::vector<std::pair<UINT, WPARAM>>;

} // namespace

TEST(QtWindowBinding, MessagePostedByAWorkerRunsOnTheGuiThread)
{
    BoundWidget bound;
    HWND hwnd = bound.binding->hwnd();
    ASSERT_NE(hwnd, 0u);
    EXPECT_EQ(FindWindow("KovaQtTest", "bound"), hwnd);
    std::thread worker([hwnd] {
        for (WPARAM i = 1; i <= 100; ++i)
            PostMessage(hwnd, WM_COMMAND, i, 0);
    });
    // Joining before the loop runs requires PostMessage to return without waiting for the GUI
    // thread; the 100 messages wait in the queue until qWaitFor.
    worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound.seen.size() == 100; }, kWaitMs));
    EXPECT_TRUE(bound.on_gui_thread);
    EXPECT_EQ(bound.seen.front(), std::make_pair(WM_COMMAND, WPARAM{1}));
    EXPECT_EQ(bound.seen.back(), std::make_pair(WM_COMMAND, WPARAM{100}));
    EXPECT_EQ(bound.widget->property("last").toULongLong(), 100u);
}

TEST(QtWindowBinding, SendMessageFromAWorkerIsAnsweredOnTheGuiThread)
{
    BoundWidget bound;
    HWND hwnd = bound.binding->hwnd();
    std::atomic<LRESULT> answer{0};
    std::thread worker([&] { answer = SendMessage(hwnd, WM_USER, 41, 0); });
    // SendMessage holds the worker until the procedure has answered, so the loop must run before
    // the join. 41 comes back as 42, and 0 means no answer yet.
    bool answered = QTest::qWaitFor([&] { return answer != 0; }, kWaitMs);
    // Joined before the ASSERT, which leaves the function on failure: destroying a joinable
    // std::thread ends the process.
    worker.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(bound.on_gui_thread);
}

TEST(QtWindowBinding, KeyEventsKeepTheKeyState)
{
    BoundWidget bound;
    bound.widget->show();
    for (auto [key, vk] : {std::pair{Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Shift, VK_SHIFT},
                           {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU}, {Qt::Key_A, int{'A'}}}) {
        QTest::keyPress(bound.widget, key);
        EXPECT_TRUE(GetAsyncKeyState(vk) & 0x8000) << vk;
        SHORT from_worker = 0;
        // The copy vk = vk is needed because a C++17 lambda cannot capture a structured binding by
        // name.
        std::thread([&, vk = vk] { from_worker = GetAsyncKeyState(vk); }).join();
        EXPECT_TRUE(from_worker & 0x8000) << vk;
        QTest::keyRelease(bound.widget, key);
        EXPECT_EQ(GetAsyncKeyState(vk), 0) << vk;
    }
}

TEST(QtWindowBinding, AKeyWhoseWindowClosesOrIsBlockedCountsAsUp)
{
    // What happens to the window the key was pressed in before its release.
    const struct {
        const char* name;
        std::function<void(QWidget& pressedIn)> then;
        bool down;
    } cases[] = {
        {"stays", [](QWidget&) {}, true},
        {"closes", [](QWidget& w) { w.hide(); }, false},
        {"blocked by a modal window",
         [](QWidget& w) {
             // Qt::Dialog makes the child a window of its own, and its parent still deletes it at
             // the end of the case.
             auto* modal = new QWidget(&w, Qt::Dialog);
             modal->setWindowModality(Qt::ApplicationModal);
             modal->show();
         },
         false},
    };
    for (const auto& c : cases) {
        QWidget window;
        window.show();
        QTest::keyPress(&window, Qt::Key_Escape);
        c.then(window);
        QApplication::processEvents();
        EXPECT_EQ((GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0, c.down) << c.name;
        // No case sends a release, so the state is cleared by hand before the next one.
        SetAsyncKeyState(VK_ESCAPE, false);
    }
}

TEST(QtWindowBinding, BringToFrontActivatesTheWidgetsWindow)
{
    BoundWidget first;
    BoundWidget second;
    first.widget->show();
    second.widget->show();
    first.widget->activateWindow();
    // Activation is asynchronous; without this wait the later change to second could be mistaken
    // for the first activation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == first.widget; }, kWaitMs));
    HWND hwnd = second.binding->hwnd();
    std::thread([hwnd] { EXPECT_TRUE(SetForegroundWindow(hwnd)); }).join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == second.widget; }, kWaitMs));
    // The active window follows, and any thread reads it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return GetActiveWindow() == hwnd; }, kWaitMs));
    HWND from_worker = 0;
    std::thread([&] { from_worker = GetActiveWindow(); }).join();
    EXPECT_EQ(from_worker, hwnd);
    first.widget->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return GetActiveWindow() == first.binding->hwnd(); }, kWaitMs));
}

TEST(QtWindowBinding, NestedPumpTakesOneMessagePerPassAndDropsWheelTurns)
{
    BoundWidget bound;
    bound.widget->show();
    HWND hwnd = bound.binding->hwnd();
    PostMessage(hwnd, WM_COMMAND, 1, 0);
    // The high word 0x0078 is 120, the same turn that PostWheel sends as a Qt event.
    PostMessage(hwnd, WM_MOUSEWHEEL, 0x00780000, 0);
    PostMessage(hwnd, WM_COMMAND, 2, 0);
    PostWheel(bound.widget);
    bool qt_event_ran = false;
    QTimer::singleShot(0, [&] { qt_event_ran = true; });

    // One pass runs Qt's pending events too, but without the wheel turn.
    EXPECT_TRUE(PumpOneMessage());
    EXPECT_EQ(bound.seen, (Seen{{WM_COMMAND, 1}}));
    EXPECT_TRUE(qt_event_ran);
    EXPECT_EQ(bound.widget->wheels, 0);
    // This pass takes the posted WM_MOUSEWHEEL and drops it, so seen does not grow and command 2
    // is still queued.
    EXPECT_TRUE(PumpOneMessage());
    EXPECT_EQ(bound.seen, (Seen{{WM_COMMAND, 1}}));

    // What the wait left is delivered by Qt's loop afterwards, and wheel
    // turns reach widgets again.
    PostWheel(bound.widget);
    // A count of exactly 1 shows that the first wheel turn was discarded, not merely held back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bound.seen.size() == 2 && bound.widget->wheels == 1; }, kWaitMs));
    EXPECT_EQ(bound.seen.back(), std::make_pair(WM_COMMAND, WPARAM{2}));
}

TEST(QtWindowBinding, PostQuitMessageEndsTheQtEventLoop)
{
    BoundWidget bound;
    QTimer::singleShot(0, [] { PostQuitMessage(7); });
    // If the quit is not honoured, this ends the loop with -1, so the test fails instead of
    // hanging.
    QTimer::singleShot(kWaitMs, [] { QCoreApplication::exit(-1); });
    EXPECT_EQ(QCoreApplication::exec(), 7);
}

TEST(QtWindowBinding, HandleGoesWithTheWidget)
{
    auto* bound = new BoundWidget;
    HWND hwnd = bound->binding->hwnd();
    ASSERT_TRUE(IsWindow(hwnd));
    delete bound;
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessage(hwnd, WM_COMMAND, 1, 0));
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need a QApplication, so it is built before the tests run and outlives them.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
