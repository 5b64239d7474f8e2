// The play list window with Qt Test's events on the offscreen platform: the
// column edges, selection, the hand-made double click, dragging a cell to
// reorder and with Ctrl to copy, files dropped beside a cell, the link
// header's drop, and the process-wide thumbnail bound.
#include "kovideo/playlistwindow.h"

#include "avitest.h"
#include "kova/qttestsupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

using namespace kovideo;
using kova::test::PumpUntil;

namespace {

const QString kOutput = KOVA_TEST_OUTPUT;
constexpr HWND kOwnView = 0x1234;

class PlayListWindowTest : public mediatest::MediaTest {
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        frames =
            mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("t.dv"), false, 2, {"--scenes", "4"}), 120000);
        ASSERT_GE(frames.size(), 40u);
        for (int c = 0; c < 4; ++c) {
            clips[c] = Folders().Path("clip" + std::to_string(c) + ".avi");
            ASSERT_NE(mediatest::WriteClipFile(clips[c], {frames.begin() + 10 * c, frames.begin() + 10 * c + 10}), 0u);
        }
        window = std::make_unique<PlayListWindow>(nullptr, koedit::CommonMem(block.data()), kOwnView);
        window->SetNotify([this](const PlayListNotify& n) { notices.push_back(n); });
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        MediaTest::TearDown();
    }

    // The window sized so that its cells get a client area this wide.
    void SetClientWidth(int width, int height = 300)
    {
        window->resize(width + window->width() - window->viewport()->width(), height);
        QApplication::processEvents();
        ASSERT_EQ(window->viewport()->width(), width);
    }

    CClipObject* Add(int clip, LONG in = 0, LONG out = 9)
    {
        CClipObject* cell = window->AddClip(clips[clip]);
        EXPECT_NE(cell, nullptr);
        cell->in = in;
        cell->out = out;
        return cell;
    }

    QPoint Centre(const CClipObject* cell) const { return window->CellRect(cell).center(); }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = {})
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, window->viewport()->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(window->viewport(), &event);
    }

    // A drag of the cell onto a point of the window, as the platform's loop
    // would deliver it: pressed, moved out of the cell, dropped.
    void DragCell(CClipObject* cell, QPoint to, Qt::KeyboardModifiers modifiers)
    {
        window->SetDragLoop([&](QMimeData* mime) {
            dragFlagDuringDrag = block[5104];
            offered = koedit::CommonMem(block.data()).HeaderClip();
            offeredUrls = mime->urls();
            QDragEnterEvent enter(to, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, modifiers);
            QApplication::sendEvent(window->viewport(), &enter);
            dropAction = enter.dropAction();
            QDropEvent drop(to, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, modifiers);
            QApplication::sendEvent(window->viewport(), &drop);
        });
        const QPoint from = Centre(cell);
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(QEvent::MouseMove, from + QPoint(0, 60), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    void DropFiles(const std::vector<std::string>& paths, QPoint at)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& p : paths)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
        mime.setUrls(urls);
        // The target the enter finds is where the drop goes.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->viewport(), &drop);
    }

    std::vector<std::string> Order() const
    {
        std::vector<std::string> paths;
        for (int i = 0; i < window->GetCount(); ++i)
            paths.push_back(window->GetClipAt(i)->Path());
        return paths;
    }

    std::vector<mediatest::Frame> frames;
    std::string clips[4];
    std::vector<BYTE> block = std::vector<BYTE>(10240);
    std::unique_ptr<PlayListWindow> window;
    std::vector<PlayListNotify> notices;
    BYTE dragFlagDuringDrag = 0;
    koedit::LinkHeaderClip offered; // what a receiver of the drag reads
    QList<QUrl> offeredUrls;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

TEST_F(PlayListWindowTest, ColumnsChangeBetween262And263Pixels)
{
    Add(0);
    Add(1);
    SetClientWidth(262);
    EXPECT_EQ(window->Columns(), 1);
    EXPECT_TRUE(window->SingleColumn());
    EXPECT_EQ(window->CellRect(window->GetClipAt(1)).topLeft(), QPoint(0, 76));
    SetClientWidth(263);
    EXPECT_EQ(window->Columns(), 2);
    EXPECT_EQ(window->CellRect(window->GetClipAt(1)).topLeft(), QPoint(210, 0));
    SetClientWidth(40);
    EXPECT_EQ(window->Columns(), 1);
    window->RemoveAll();
    EXPECT_EQ(window->verticalScrollBar()->maximum(), 0);
}

TEST_F(PlayListWindowTest, ClicksSelectDeselectAndADoubleClickOpens)
{
    SetClientWidth(630);
    CClipObject* a = Add(0);
    CClipObject* b = Add(1);
    QTest::mouseClick(window->viewport(), Qt::LeftButton, {}, Centre(b));
    EXPECT_EQ(window->GetSelection(), b);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().code, kListSelection);
    EXPECT_EQ(notices.back().cell, b);

    // A second click on the selected cell deselects it once the
    // double-click time has passed without another.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    notices.clear();
    QTest::mouseClick(window->viewport(), Qt::LeftButton, {}, Centre(b));
    EXPECT_EQ(window->GetSelection(), b);
    ASSERT_TRUE(PumpUntil([&] { return window->GetSelection() == nullptr; }, std::chrono::seconds(5)));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, kListSelection);
    EXPECT_EQ(notices[0].cell, nullptr);

    // A double click keeps the selection and asks to open the cell.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    notices.clear();
    QTest::mouseClick(window->viewport(), Qt::LeftButton, {}, Centre(a));
    QTest::mouseClick(window->viewport(), Qt::LeftButton, {}, Centre(a));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(window->GetSelection(), a);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].code, kListDoubleClick);
    EXPECT_EQ(notices[1].cell, a);
    // On empty space it comes without a cell.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(window->viewport(), Qt::LeftButton, {}, QPoint(500, 200));
    QTest::mouseClick(window->viewport(), Qt::LeftButton, {}, QPoint(500, 200));
    EXPECT_EQ(notices.back().code, kListDoubleClick);
    EXPECT_EQ(notices.back().cell, nullptr);
}

TEST_F(PlayListWindowTest, ARightClickIsToldOnItsRelease)
{
    SetClientWidth(630);
    CClipObject* a = Add(0);
    CClipObject* b = Add(1);
    b->userValue = 77;
    const auto right = [&](QEvent::Type type, QPoint at) {
        QMouseEvent event(type, at, window->viewport()->mapToGlobal(at), Qt::RightButton,
                          type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window->viewport(), &event);
    };
    // The press tells nothing and leaves the selection; the release names
    // the cell under its own point.
    right(QEvent::MouseButtonPress, Centre(a));
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(window->GetSelection(), nullptr);
    right(QEvent::MouseButtonRelease, Centre(b));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].code, kListRightClick);
    EXPECT_EQ(notices[0].cell, b);
    EXPECT_EQ(notices[0].userValue, 77);
    EXPECT_EQ(notices[0].point, Centre(b));
    // A release without its press tells nothing; on empty space, no cell.
    right(QEvent::MouseButtonRelease, Centre(a));
    EXPECT_EQ(notices.size(), 1u);
    right(QEvent::MouseButtonPress, QPoint(500, 200));
    right(QEvent::MouseButtonRelease, QPoint(500, 200));
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].code, kListRightClick);
    EXPECT_EQ(notices[1].cell, nullptr);
    EXPECT_EQ(notices[1].userValue, 0);
}

TEST_F(PlayListWindowTest, DraggingReordersAndCtrlCopies)
{
    SetClientWidth(630);
    CClipObject* a = Add(0, 1, 8);
    Add(1);
    CClipObject* c = Add(2);
    // a onto c's right half: moved behind it.
    DragCell(a, Centre(c) + QPoint(50, 0), Qt::NoModifier);
    // The editor, or any receiver, takes name, in and out from the header.
    EXPECT_EQ(dragFlagDuringDrag, 1);
    EXPECT_EQ(offered.file, clips[0]);
    EXPECT_EQ(offered.in, 1);
    EXPECT_EQ(offered.out, 8);
    EXPECT_EQ(offered.sender, kOwnView);
    ASSERT_EQ(offeredUrls.size(), 1);
    EXPECT_EQ(offeredUrls[0].toLocalFile().toStdString(), clips[0]);
    EXPECT_EQ(dropAction, Qt::MoveAction);
    EXPECT_EQ(Order(), (std::vector<std::string>{clips[1], clips[2], clips[0]}));
    EXPECT_EQ(notices.back().code, kListMoved);
    EXPECT_EQ(block[5104], 0);
    EXPECT_FALSE(window->OwnDrag());

    // With Ctrl onto c's left half: a copy with the same range goes before it.
    DragCell(a, Centre(c) - QPoint(50, 0), Qt::ControlModifier);
    EXPECT_EQ(dropAction, Qt::CopyAction);
    ASSERT_EQ(Order(), (std::vector<std::string>{clips[1], clips[0], clips[2], clips[0]}));
    EXPECT_EQ(window->GetClipAt(1)->in, 1);
    EXPECT_EQ(window->GetClipAt(1)->out, 8);
    EXPECT_EQ(window->GetCurrentClip(), window->GetClipAt(1)) << "a copy from the own view becomes current";

    // Onto itself: nothing changes.
    const std::vector<std::string> before = Order();
    DragCell(a, Centre(a), Qt::NoModifier);
    EXPECT_EQ(Order(), before);
    EXPECT_EQ(block[5104], 0);
}

TEST_F(PlayListWindowTest, FilesDroppedOnARightHalfGoBehindItInOrder)
{
    SetClientWidth(630);
    CClipObject* a = Add(0);
    Add(1);
    DropFiles({clips[2], Folders().Path("missing.avi"), clips[3], clips[2]}, Centre(a) + QPoint(60, 0));
    EXPECT_EQ(Order(), (std::vector<std::string>{clips[0], clips[2], clips[3], clips[2], clips[1]}));
    EXPECT_EQ(window->GetClipAt(1)->in, 0);
    EXPECT_EQ(window->GetClipAt(1)->out, 9);

    // A clip from the link header whose out lies before its in adds nothing,
    // but the drop is taken.
    koedit::CommonMem memory(block.data());
    memory.SetHeaderClip({clips[3], 7, 3, 0x99});
    memory.Store(koedit::KOVA_DRAG_FLAG, 1);
    DropFiles({clips[3]}, Centre(a));
    EXPECT_EQ(window->GetCount(), 5);
    EXPECT_EQ(block[5104], 0);
    memory.SetHeaderClip({clips[3], 2, 5, 0x99});
    memory.Store(koedit::KOVA_DRAG_FLAG, 1);
    DropFiles({clips[3]}, Centre(a) - QPoint(60, 0));
    ASSERT_EQ(window->GetCount(), 6);
    EXPECT_EQ(window->GetClipAt(0)->Path(), clips[3]);
    EXPECT_EQ(window->GetClipAt(0)->in, 2);
    EXPECT_EQ(window->GetCurrentClip(), nullptr) << "a clip from another program is not made current";
}

TEST_F(PlayListWindowTest, TheSixtyFifthThumbnailTakesTheOldestOnesPlace)
{
    SetClientWidth(262, 3 * 76);
    for (int i = 0; i < 65; ++i)
        Add(i % 4, i % 10, 9);
    const auto settle = [&] {
        return PumpUntil([&] { return !window->LoadNextThumbnail(); }, std::chrono::seconds(30));
    };
    ASSERT_TRUE(settle());
    ASSERT_FALSE(window->GetClipAt(0)->thumbnail.isNull());
    EXPECT_TRUE(kova::test::SaveScreenshot(window.get(), kOutput, "playlistwindow-thumbnails.png"));
    for (int i = 1; i < 65; ++i) {
        window->verticalScrollBar()->setValue(76 * i);
        window->viewport()->repaint();
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(PlayListWindow::ThumbnailCount(), 64);
    EXPECT_TRUE(window->GetClipAt(0)->thumbnail.isNull()) << "the least recently drawn cell keeps its thumbnail";
    EXPECT_FALSE(window->GetClipAt(64)->thumbnail.isNull());
    window->verticalScrollBar()->setValue(0);
    window->viewport()->repaint();
    EXPECT_FALSE(window->GetClipAt(0)->thumbnailTried);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(window->GetClipAt(0)->thumbnail.isNull()) << "scrolled back into view, it is decoded anew";
    EXPECT_EQ(PlayListWindow::ThumbnailCount(), 64);
}

} // namespace
