// The main frame's tool bar of bitmap buttons: its places docked on each
// edge, the commands its buttons post, their enabling by the frame's rule,
// their prompts and tips, and a picture of it.
#include "konavi/commandids.h"
#include "navitoolbar.h"
#include "platform/ui/commandids.h"
#include "platform/window.h"
#include "suite/bitmapbutton.h"

#include "kova/qttestsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QMainWindow>
#include <QTest>

#include <set>

using namespace navi;
using namespace std::chrono_literals;

namespace {

class NaviToolBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        owner_ = RegisterWindow("ToolBarOwner", "", [this](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message == WM_COMMAND)
                commands_.push_back(static_cast<int>(LOWORD(wParam)));
            return 0;
        });
        ASSERT_NE(owner_, 0u);
        bar_ = new NaviToolBar(&window_, owner_);
        window_.addToolBar(Qt::TopToolBarArea, bar_);
        window_.resize(400, 300);
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    void TearDown() override { DestroyWindow(owner_); }

    QPoint Place(int index) const { return bar_->Button(index)->pos(); }

    // The owner is a plain window: its posted messages wait for a pump.
    void DispatchPosted()
    {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }

    QMainWindow window_;
    NaviToolBar* bar_ = nullptr;
    HWND owner_ = 0;
    std::vector<int> commands_;
};

} // namespace

TEST_F(NaviToolBarTest, PlacesForEachDocking)
{
    EXPECT_EQ(bar_->LayoutKind(), kToolBarHorizontal);
    EXPECT_EQ(Place(3), QPoint(77, 2));
    EXPECT_EQ(Place(9), QPoint(231, 2));
    EXPECT_EQ(bar_->Button(0)->size(), QSize(23, 23));
    EXPECT_TRUE(kova::test::SaveScreenshot(bar_, KONAVI_TEST_OUTPUT, "konavi-toolbar.png"));

    // Docked on the left edge: one column in a 33 x 270 bar.
    window_.addToolBar(Qt::LeftToolBarArea, bar_);
    ASSERT_TRUE(kova::test::PumpUntil([&] { return bar_->LayoutKind() == kToolBarVertical; }, 5s));
    EXPECT_EQ(Place(3), QPoint(0, 77));
    EXPECT_EQ(Place(9), QPoint(0, 231));

    // The same layout again moves nothing; floating gives the rows back.
    bar_->Button(0)->move(5, 5);
    bar_->PlaceButtons(kToolBarVertical);
    EXPECT_EQ(Place(0), QPoint(5, 5));
    bar_->PlaceButtons(kToolBarFloating);
    EXPECT_EQ(Place(0), QPoint(0, 2));
    EXPECT_EQ(Place(9), QPoint(231, 2));
}

// A click posts the button's command to the frame; a command the frame's
// rule disables greys its button, which then posts nothing.
TEST_F(NaviToolBarTest, CommandsEnablingAndPrompts)
{
    const std::set<int> disabled{ui::ID_EDIT_PASTE, ID_LIST_COMMENTS};
    bar_->enabled = [&](int command) { return disabled.count(command) == 0; };
    QString prompt = "unset";
    bar_->prompt = [&](const QString& text) { prompt = text; };
    ASSERT_TRUE(kova::test::PumpUntil([&] { return !bar_->Button(6)->isEnabled(); }, 5s));
    EXPECT_FALSE(bar_->Button(7)->isEnabled());
    EXPECT_TRUE(bar_->Button(3)->isEnabled());

    QTest::mouseClick(bar_->Button(3), Qt::LeftButton, {}, QPoint(11, 11));
    QTest::mouseClick(bar_->Button(6), Qt::LeftButton, {}, QPoint(11, 11));
    QTest::mouseClick(bar_->Button(9), Qt::LeftButton, {}, QPoint(11, 11));
    ASSERT_TRUE(kova::test::PumpUntil(
        [&] {
            DispatchPosted();
            return commands_.size() >= 2;
        },
        5s));
    QTest::qWait(50);
    DispatchPosted();
    EXPECT_EQ(commands_, (std::vector<int>{ID_LIST_ADD, ui::ID_FILE_PRINT}));

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(bar_->Button(0), &enter);
    EXPECT_EQ(prompt, "Create new file");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar_->Button(0), &leave);
    EXPECT_EQ(prompt, "");
    EXPECT_EQ(bar_->Button(8)->toolTip(), "Show or hide the thumbnail");
}

// The bitmaps: the four states differ, the disabled one has no colour but
// the greys, and every picture leaves the face around it.
TEST(NaviToolBarBitmaps, FourStatesInTheFiveGreys)
{
    for (int i = 0; i < kToolButtonCount; ++i) {
        const std::array<QImage, 4> b = ToolButtonBitmaps(i);
        for (const QImage& image : b)
            ASSERT_EQ(image.size(), QSize(23, 23)) << i;
        EXPECT_NE(b[0], b[1]) << i;
        EXPECT_NE(b[1], b[2]) << i;
        EXPECT_NE(b[0], b[3]) << i;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 23; ++x) {
                const QRgb p = b[3].pixel(x, y) & 0xFFFFFF;
                EXPECT_TRUE(p == 0xC0C0C0 || p == 0x808080 || p == 0xFFFFFF) << i << " at " << x << "," << y;
            }
        EXPECT_EQ(b[0].pixel(11, 0) & 0xFFFFFF, 0xC0C0C0u) << "a flat face " << i;
        EXPECT_EQ(b[1].pixel(11, 0) & 0xFFFFFF, 0xFFFFFFu) << "raised " << i;
        EXPECT_EQ(b[2].pixel(11, 0) & 0xFFFFFF, 0x808080u) << "sunken " << i;
    }
}
