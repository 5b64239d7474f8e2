// The settings dialog on Qt's offscreen platform, driven the way a user
// would: the preview plays, the key-frame graph takes a dragged key, the
// panels edit the block, presets are saved and erased, and OK and Cancel end
// it. The dialog is kept as a picture for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "kova/testsupport.h"
#include "lpxgui.h"
#include "platform/registry.h"

namespace {

// ---- A plug-in of the test's own: its block, page, module and renderer.

struct Block {
    BYTE version = 2;
    BYTE zero = 0;
    WORD size = sizeof(Block);
    BYTE flags = LPX_PREVIEW_ACTUAL;
    BYTE pad[3] = {};
    WORD tiles[2] = {1, 1};
    // Horizontal and vertical position in thousandths of the picture, so 500 is the middle.
    WORD centre[2] = {500, 500};
    WORD style = 0;
    WORD pad2 = 0;
    int a = 0, b = 0; // written together by the page's "Change" button
    KeyFrameCurve curve = DefaultKeyFrameCurve();
};

Block block;
// The key-frame tab is given the address of this pointer, not of the curve, so the pointer has to
// live at least as long as the dialog.
KeyFrameCurve *curveVariable = nullptr;

constexpr int kOptionsPage = 200;
constexpr int kTilePlaceholder = 1003;
constexpr int kCentrePlaceholder = 1050;
constexpr int kChange = 1100;
// The second style button is this id plus one; the page derives the style from the difference, so
// the ids must stay consecutive.
constexpr int kStyleFirst = 1023;
constexpr int kPlainSpin = 1060; // a spin and edit never set up as a numeric edit
constexpr int kPlainEdit = 1061;

// An XPM picture: the first string gives 8 by 8 pixels, 2 colours and 1 character per pixel, then
// come the two colours and the eight rows.
const char *const kDotIcon[] = {"8 8 2 1", ". c None", "# c #000000", "........", "..####..", ".######.",
                                ".######.", ".######.", ".######.", "..####..", "........"};

// The two frames mark the places where the page puts the tile and centre panels. The spin names
// its edit in the same row, and the number of rows is repeated in kDialogs.
constexpr LpxControlTemplate kOptionsControls[] = {
    {LPX_FRAME, kTilePlaceholder, 10, 10, LPX_TILE_PANEL_WIDTH, LPX_TILE_PANEL_HEIGHT, nullptr, nullptr, 0, 0},
    {LPX_FRAME, kCentrePlaceholder, 10, 80, LPX_CENTER_PANEL_WIDTH, LPX_CENTER_PANEL_HEIGHT, nullptr, nullptr, 0, 0},
    {LPX_BUTTON, kChange, 10, 150, 100, 28, "Change", nullptr, 0, 0},
    {LPX_PUSHRADIO, kStyleFirst, 200, 10, 32, 32, nullptr, nullptr, 0, LPX_GROUPSTART},
    {LPX_PUSHRADIO, kStyleFirst + 1, 236, 10, 32, 32, nullptr, nullptr, 0, 0},
    {LPX_EDIT, kPlainEdit, 200, 80, 60, 24, "7", nullptr, 0, 0},
    {LPX_SPIN, kPlainSpin, 262, 80, 18, 24, nullptr, nullptr, kPlainEdit, 0},
};
// The 7 is the number of rows in kOptionsControls and has to change with that table.
const LpxDialogTemplate kDialogs[] = {
    {kOptionsPage, LPX_PAGE_WIDTH, LPX_PAGE_HEIGHT, nullptr, nullptr, kOptionsControls, 7}};
// Each string has an id, an English and a Japanese text. Id 1 titles the dialog and id 9 the
// options tab.
const LpxStringResource kStrings[] = {{1, "Test Slide", "テスト"}, {9, "Options", "ｵﾌﾟｼｮﾝ"}};
const LpxImageResource kIcons[] = {{110, kDotIcon}};
const LpxModule kModule = {"test", kStrings, 2, kDialogs, 1, kIcons, 1, nullptr, 0};

// Atomic because ChangeBothFields spins on it while it keeps the dialog busy, so the count can
// only move if Render runs on another thread.
std::atomic<int> renderCalls{0};
std::atomic<int> inconsistent{0};

// Holds the block's two fields apart for a while, as a slow control would.
void ChangeBothFields()
{
    block.a += 1;
    // The loop ends as soon as a render starts, or after 150 ms if none does. A render let in here
    // would find a and b different and count itself as inconsistent, so the dialog has to keep
    // Render out while a page handles a message.
    const int before = renderCalls.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (renderCalls.load() == before && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    block.b = block.a;
}

// The page's dialog procedure: it builds the panels once at WM_INITDIALOG and later writes button
// presses straight into the block. TRUE means the message was handled.
INT_PTR OptionsPage(LpxWnd dlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        LpxAddTilePanel(dlg, kTilePlaceholder, block.tiles, 16, 12);
        LpxAddCenterPanel(dlg, kCentrePlaceholder, block.centre);
        ZrItemSetIcon(dlg, kStyleFirst, &kModule, 110);
        ZrItemSetIcon(dlg, kStyleFirst + 1, &kModule, 110);
        ZrItemSetRadio(dlg, kStyleFirst, kStyleFirst + 1, kStyleFirst + block.style);
        return TRUE;
    case WM_COMMAND: {
        // The low word of wParam holds the id of the control that sent the command.
        const int id = LOWORD(static_cast<DWORD>(wParam));
        if (id == kChange) {
            ChangeBothFields();
            return TRUE;
        }
        if (id >= kStyleFirst && id <= kStyleFirst + 1) {
            block.style = static_cast<WORD>(id - kStyleFirst);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// One call of the renderer. A position below 0 begins a run, one at or past total ends it, and
// those between are frames.
struct RenderRecord {
    bool first;
    int position, total;
};

// The lock is held wherever renders is read or changed, since the preview may append while a test
// looks at the list.
std::mutex recordLock;
std::vector<RenderRecord> renders;
int previewWidth = 0, previewHeight = 0;
bool runEnded = false;

// A wipe from left to right, with the centre mark.
int Render(void *first, ZrBmp *second, ZrBmp *dst, int pos, int total)
{
    ++renderCalls;
    // Checked before the lock is taken, on each call, including those that begin and end a run.
    if (block.a != block.b)
        ++inconsistent;
    {
        std::lock_guard lock(recordLock);
        renders.push_back({first != nullptr, pos, total});
        // The call that begins a run also brings the preview's size in dst, which the tests later
        // use to turn thousandths into pixels.
        if (pos < 0) {
            previewWidth = dst->width;
            previewHeight = dst->height;
            runEnded = false;
        } else if (pos >= total && first) {
            runEnded = true;
        }
    }
    // The calls that begin and end a run, and those without a first picture, draw nothing.
    if (pos < 0 || pos >= total || !first)
        return 0;
    ZrBmpCopy(dst, static_cast<ZrBmp *>(first), 0);
    // The first picture is copied whole and the second then covers the left edge columns. A
    // progress of 0.5 on a width of 360 gives 180 columns, and 0 gives an empty copy.
    const int edge = static_cast<int>(LpxGetProgressValue(&block.curve, pos, total) * dst->width);
    ZrBmpBlt(dst, 0, 0, edge, dst->height, second, 0, 0, 0);
    LpxSetCenterMark(dst, block.centre[0], block.centre[1]);
    return 0;
}

// Video frames: a blue ramp for A, a green one for B.
void Fetch(int which, int, MyBmp *bitmap)
{
    for (int y = 0; y < bitmap->height; ++y)
        for (int x = 0; x < bitmap->width; ++x) {
            // The ramp runs from 0 at the left to 255 at the right. The divisor is at least 1, so
            // a picture one pixel wide does not divide by zero.
            const DWORD level = static_cast<DWORD>(255 * x / std::max(bitmap->width - 1, 1));
            *static_cast<DWORD *>(static_cast<void *>(bitmap->pixels + y * bitmap->stride + 4 * x)) =
                which == 0 ? level : level << 8;
        }
}

// A 720 by 480 picture at 30000/1001 frames a second. The safe area is centred: 36 + 648 + 36 =
// 720 and 24 + 432 + 24 = 480. The 30 frames become 60 half-frame positions in the preview.
TransitionFrame Frame()
{
    TransitionFrame f{};
    f.fetch = Fetch;
    f.safeLeft = 36;
    f.safeTop = 24;
    f.safeWidth = 648;
    f.safeHeight = 432;
    f.total = 30;
    f.nominalWidth = 720;
    f.nominalHeight = 480;
    f.referenceWidth = 720;
    f.referenceHeight = 480;
    f.rateNumerator = 30000;
    f.rateDenominator = 1001;
    return f;
}

// ---- Driving the modal dialog from inside its own loop.

QWidget *ModalDialog()
{
    return QApplication::activeModalWidget();
}

template <class T = QWidget>
T *Control(LpxWnd dlg, int id)
{
    // The cast gives null both for a missing control and for one of another type, so callers that
    // need the control assert on it.
    return dynamic_cast<T *>(ZrItemGetHandle(dlg, id));
}

bool WaitFor(const std::function<bool()> &condition)
{
    // qWaitFor keeps processing events, so the dialog goes on working while the condition is
    // polled, for up to 20 seconds.
    return QTest::qWaitFor(condition, 20000);
}

void Click(LpxWnd dlg, int id)
{
    auto *button = Control<QAbstractButton>(dlg, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Opens the settings dialog with the options page and the key-frame tab and
// runs script inside it; the script ends the dialog.
// The first tab is the options page, or with a tile record LpxGui's tile tab.
int RunDialog(const std::function<void(LpxWnd dialog, TabDescriptor *tabs)> &script,
              LpxTileRecord *tileTab = nullptr)
{
    TransitionFrame frame = Frame();
    curveVariable = &block.curve;
    // Two entries are filled and the third stays zero. No count is passed to LpxConfigDialog, so
    // the empty entry is what ends the list.
    TabDescriptor tabs[3] = {};
    if (tileTab) {
        LpxSetDefaultTab(&tabs[0], LPX_TAB_TILE, reinterpret_cast<LPARAM>(tileTab));
    } else {
        tabs[0].module = &kModule;
        tabs[0].templateId = kOptionsPage;
        tabs[0].titleModule = &kModule;
        tabs[0].titleId = 9;
        tabs[0].procedure = OptionsPage;
    }
    LpxSetDefaultTab(&tabs[1], LPX_TAB_KEYFRAME, reinterpret_cast<LPARAM>(&curveVariable));
    {
        // Emptied before the dialog opens, so the first record belongs to this dialog's own run.
        std::lock_guard lock(recordLock);
        renders.clear();
    }
    // Whatever happens, the dialog ends within a minute.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] {
        // The loop also reaches nested dialogs, such as the one asking for a preset's name: the
        // innermost is rejected first, then the one beneath it.
        while (QWidget *w = ModalDialog())
            static_cast<QDialog *>(w)->reject();
    });
    safety.start(60000);
    // Queued before the dialog exists. It fires once the dialog's own event loop runs, when the
    // dialog is the active modal widget. The references it captures stay valid because the call
    // below blocks until the dialog ends.
    QTimer::singleShot(0, [&] {
        QWidget *dialog = ModalDialog();
        ASSERT_NE(dialog, nullptr);
        script(dialog, tabs);
    });
    // The 1 is the string id of the title. The result is 1 after OK and 0 after Cancel.
    return LpxConfigDialog(&frame, &kModule, 1, tabs, Render, &block.flags);
}

class SettingsDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // The block and the counter are globals, so without this reset one test's edits would leak
        // into the next.
        block = Block{};
        inconsistent = 0;
    }

    kova::test::PrivateFolders folders;
};

TEST_F(SettingsDialog, OpensPlaysItsPreviewAndKeepsTheBlockOnOk)
{
    int keptRun = 0;
    const int result = RunDialog([&](LpxWnd dialog, TabDescriptor *tabs) {
        EXPECT_EQ(dialog->windowTitle(), "Test Slide");
        EXPECT_NE(tabs[0].page, nullptr);
        EXPECT_NE(tabs[1].page, nullptr);
        EXPECT_EQ(ZrItemGetCheck(dialog, 1010), 1) << "actual duration from the flags";
        EXPECT_EQ(ZrItemGetCheck(dialog, 1008), 0);

        // The preview renders with advancing half-frame positions.
        EXPECT_TRUE(WaitFor([] {
            std::lock_guard lock(recordLock);
            int distinct = 0, last = -1;
            // Only positions beyond the last one counted add to the number, so repeats do not
            // help: five means that the preview really moved forward.
            for (const RenderRecord &r : renders)
                if (r.first && r.position >= 0 && r.position < r.total && r.position > last) {
                    last = r.position;
                    ++distinct;
                }
            return distinct >= 5;
        }));
        {
            std::lock_guard lock(recordLock);
            ASSERT_FALSE(renders.empty());
            // The begin and end calls use a total of 100, unlike the frames between them, whose
            // total is 2 x 30 = 60.
            EXPECT_EQ(renders.front().position, -1) << "the run begins first";
            EXPECT_EQ(renders.front().total, 100);
            for (const RenderRecord &r : renders) {
                if (r.first && r.position >= 0 && r.position < r.total) {
                    EXPECT_EQ(r.total, 60) << "half-frame positions of 2 x total";
                }
            }
        }
        // Cross-multiplied to compare the shapes without division: 360 by 240 would give 172800 on
        // both sides.
        EXPECT_EQ(previewWidth * 480, previewHeight * 720) << "the preview has the picture's shape";

        // The check boxes toggle their bits at once.
        Click(dialog, 1008);
        Click(dialog, 1011);
        EXPECT_EQ(block.flags, LPX_PREVIEW_ACTUAL | LPX_PREVIEW_VIDEO | LPX_PREVIEW_OVERSCAN);

        // The tile panel's spin and edit.
        LpxWnd page = tabs[0].page;
        QWidget *tilePanel = nullptr;
        // The panel's controls are looked up within the panel, so it is found as the child widget
        // that itself holds control 1002.
        for (QWidget *w : page->findChildren<QWidget *>())
            if (ZrItemGetHandle(w, 1002))
                tilePanel = w;
        ASSERT_NE(tilePanel, nullptr);
        auto *across = Control<QLineEdit>(tilePanel, 1001);
        QToolButton *up = Control(tilePanel, 1002)->findChildren<QToolButton *>().front();
        // The field starts at 1, so two steps up give 3.
        up->click();
        up->click();
        EXPECT_EQ(block.tiles[0], 3);
        EXPECT_EQ(across->text(), "3");
        across->setText("99");
        EXPECT_EQ(block.tiles[0], 3) << "out of range keeps the old value";
        // The edit may show a refused number while it is being typed in; on losing the focus it
        // goes back to the value in the block. The event is sent straight to the edit, so no other
        // control has to take the focus.
        QFocusEvent focusOut(QEvent::FocusOut);
        QApplication::sendEvent(across, &focusOut);
        EXPECT_EQ(across->text(), "3");
        across->setText("12");
        EXPECT_EQ(block.tiles[0], 12);

        // A spin that is not a numeric edit leaves its edit alone.
        EXPECT_EQ(ZrItemSpinNumber(page, ZrItemGetHandle(page, kPlainSpin)), 0);
        // MAKELONG builds what WM_COMMAND would carry: the control's id in the low word and the
        // notification in the high word.
        EXPECT_EQ(ZrItemEditNumber(page, MAKELONG(kPlainEdit, EN_CHANGE)), 0);
        EXPECT_EQ(Control<QLineEdit>(page, kPlainEdit)->text(), "7");

        // A style button.
        Click(page, kStyleFirst + 1);
        EXPECT_EQ(block.style, 1);
        EXPECT_EQ(ZrItemGetCheck(page, kStyleFirst), 0);

        // A colour swatch on a button: black along the top and left, the colour inside.
        LpxBitmap *swatch = LpxGetBorderBitmap();
        ASSERT_NE(swatch, nullptr);
        LpxFillBitmap(swatch, RGB(255, 0, 0));
        EXPECT_EQ(ZrItemSetBitmap(page, kStyleFirst, swatch, -1), swatch);
        // The size asked for is that of the swatch, so pixels can be checked one to one without
        // scaling.
        const QImage shown = Control<QAbstractButton>(page, kStyleFirst)->icon().pixmap(QSize(81, 34)).toImage();
        LpxDeleteBitmap(swatch);
        ASSERT_EQ(shown.size(), QSize(81, 34));
        EXPECT_EQ(shown.pixel(0, 10) & 0xFFFFFF, 0u);
        EXPECT_EQ(shown.pixel(40, 0) & 0xFFFFFF, 0u);
        EXPECT_EQ(shown.pixel(40, 10) & 0xFFFFFF, 0xFF0000u);
        // The bottom right corner already has the fill colour, because the border runs along the
        // top and left edges alone.
        EXPECT_EQ(shown.pixel(80, 33) & 0xFFFFFF, 0xFF0000u);

        // Let the video frames show, then keep a picture of the dialog.
        WaitFor([] { return renderCalls.load() > 50; });
        QTest::qWait(200);
        const QString folder = LPXGUI_TEST_OUTPUT;
        QDir().mkpath(folder);
        EXPECT_TRUE(dialog->grab().save(folder + "/lpxgui_settings.png"));
        ZrItemSetTab(dialog, 1000, 1);
        QTest::qWait(50);
        EXPECT_TRUE(dialog->grab().save(folder + "/lpxgui_keyframe.png"));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(result, 1);
    {
        std::lock_guard lock(recordLock);
        keptRun = static_cast<int>(renders.size());
        ASSERT_FALSE(renders.empty());
        // The end call uses the total of 100 as its position and still brings the first picture,
        // which is what tells it from a begin call.
        EXPECT_EQ(renders.back().position, 100) << "the run ends last";
        EXPECT_TRUE(renders.back().first);
    }
    EXPECT_EQ(block.tiles[0], 12);
    EXPECT_EQ(block.flags, LPX_PREVIEW_ACTUAL | LPX_PREVIEW_VIDEO | LPX_PREVIEW_OVERSCAN);
    // Nothing renders once the dialog has ended.
    QTest::qWait(50);
    std::lock_guard lock(recordLock);
    EXPECT_EQ(static_cast<int>(renders.size()), keptRun);
}

TEST_F(SettingsDialog, TheKeyFrameGraphTakesADraggedKeyAndCancelLeavesTheHostToRestore)
{
    // A copy by value, as a host would keep it, because the pages write into the block without
    // waiting for OK.
    const Block kept = block;
    const int result = RunDialog([&](LpxWnd dialog, TabDescriptor *tabs) {
        ZrItemSetTab(dialog, 1000, 1);
        LpxWnd page = tabs[1].page;
        ASSERT_TRUE(page->isVisible());
        EXPECT_FALSE(tabs[0].page->isVisible());
        Click(page, 1018); // Create: a key half way
        // lastKey is an index, so 2 means three keys, with the new one at index 1 between the two
        // ends.
        ASSERT_EQ(block.curve.lastKey, 2);
        EXPECT_EQ(block.curve.selected, 1);
        EXPECT_EQ(block.curve.keys[1], MakeKeyFrameKey(500, 500, 0));

        QWidget *graph = Control(page, 1012);
        ASSERT_NE(graph, nullptr);
        std::int32_t size[2];
        ZrItemGetSize(page, 1012, size);
        const int w = size[0], h = size[1];
        // Time runs to the right and progress upwards, so y is turned over. Adding 500 before
        // dividing by 1000 rounds: a graph 201 wide and 101 high puts the key at (100, 50).
        const QPoint key((500 * (w - 1) + 500) / 1000, (h - 1) - (500 * (h - 1) + 500) / 1000);
        // Halving both coordinates drags the key left and up, to an earlier time and a higher
        // progress.
        const QPoint to(key.x() / 2, key.y() / 2);
        QTest::mousePress(graph, Qt::LeftButton, {}, key);
        QTest::mouseMove(graph, (key + to) / 2);
        QTest::mouseMove(graph, to);
        QTest::mouseRelease(graph, Qt::LeftButton, {}, to);
        // The way back from pixels to thousandths, rounded by adding half the divisor: with w =
        // 201, x = 50 gives (50000 + 100) / 200 = 250.
        const int time = (to.x() * 1000 + (w - 1) / 2) / (w - 1);
        const int progress = ((h - 1 - to.y()) * 1000 + (h - 1) / 2) / (h - 1);
        EXPECT_EQ(KeyFrameTime(block.curve.keys[1]), time);
        EXPECT_EQ(KeyFrameProgress(block.curve.keys[1]), progress);
        char text[32];
        ZrItemGetText(page, 1019, text, sizeof text);
        // Thousandths are shown as a percentage with one decimal, so 250 reads 25.0.
        EXPECT_EQ(std::string(text), std::to_string(time / 10) + "." + std::to_string(time % 10));

        // Dragging the last key changes only its progress.
        Click(page, 1017);
        EXPECT_EQ(block.curve.selected, 2);
        // The last key still sits at full time and full progress, the top right corner of the
        // graph.
        const QPoint last(w - 1, 0);
        QTest::mousePress(graph, Qt::LeftButton, {}, last);
        QTest::mouseMove(graph, QPoint(w / 2, h / 2));
        QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(w / 2, h / 2));
        EXPECT_EQ(KeyFrameTime(block.curve.keys[2]), 1000);
        EXPECT_LT(KeyFrameProgress(block.curve.keys[2]), 1000);
        EXPECT_FALSE(ZrItemGetHandle(page, 1010)->isEnabled()) << "the last key cannot be deleted";

        // A right press selects a key and offers its shapes.
        QTimer::singleShot(0, [] {
            // The menu runs a loop of its own inside the click below, so these steps had to be
            // queued before it.
            auto *popup = dynamic_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(popup, nullptr);
            for (QAction *action : popup->actions())
                if (action->text() == "Sin")
                    popup->setActiveAction(action);
            QTest::keyClick(popup, Qt::Key_Return);
        });
        // One pixel in from the bottom left corner is close enough to hit key 0, which lies at
        // time 0 and progress 0.
        QTest::mouseClick(graph, Qt::RightButton, {}, QPoint(1, h - 2));
        EXPECT_EQ(block.curve.selected, 0);
        EXPECT_EQ(KeyFrameShapeOf(block.curve.keys[0]), KEYFRAME_SINE);
        EXPECT_EQ(ZrItemGetComboIndex(page, 1015), KEYFRAME_SINE);

        // On this page id 1000 is the reverse box, while on the dialog the same id is the tab
        // control; an id counts only within the window it is looked up in.
        Click(page, 1000);
        EXPECT_EQ(block.curve.flags, KEYFRAME_REVERSE);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    // The pages edited the block in place; the host puts back its kept copy.
    EXPECT_EQ(block.curve.lastKey, 2);
    block = kept;
    EXPECT_TRUE(std::memcmp(&block.curve, &kept.curve, sizeof kept.curve) == 0);
}

TEST_F(SettingsDialog, APreviewTurnNeverSeesAHalfChangedBlock)
{
    RunDialog([&](LpxWnd dialog, TabDescriptor *tabs) {
        // The preview must already be running, or the clicks could pass without a render that
        // might have come between the two fields.
        ASSERT_TRUE(WaitFor([] { return renderCalls.load() > 10; }));
        for (int i = 0; i < 3; ++i)
            Click(tabs[0].page, kChange);
        // Each click calls ChangeBothFields once, so three clicks give 3.
        EXPECT_EQ(block.a, 3);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(inconsistent.load(), 0);
}

TEST_F(SettingsDialog, TheCentreMarkIsDraggedOnThePreview)
{
    RunDialog([&](LpxWnd dialog, TabDescriptor *tabs) {
        ASSERT_TRUE(WaitFor([] { return renderCalls.load() > 5; }));
        QWidget *preview = Control(dialog, 1009);
        ASSERT_NE(preview, nullptr);
        // The picture starts one pixel inside the contents of the preview control, so positions on
        // it are counted from there.
        const QPoint origin = preview->contentsRect().topLeft() + QPoint(1, 1);
        const QPoint mark((500 * previewWidth + 500) / 1000, (500 * previewHeight + 500) / 1000);
        // The press lands slightly beside the mark, and the move keeps the same offset. A quarter
        // of the width is 250 thousandths, which takes the mark from 500 to about 750; the
        // tolerance allows for whole pixels.
        QTest::mousePress(preview, Qt::LeftButton, {}, origin + mark + QPoint(2, -1));
        QTest::mouseMove(preview, origin + mark + QPoint(2 + previewWidth / 4, -1));
        QTest::mouseRelease(preview, Qt::LeftButton, {}, origin + mark + QPoint(2 + previewWidth / 4, -1));
        EXPECT_NEAR(block.centre[0], 750, 10);
        EXPECT_NEAR(block.centre[1], 500, 10);
        QWidget *centrePanel = nullptr;
        // Control 1005 puts the centre back to the middle and 1009 shows its horizontal position.
        // The panel is the widget that holds both.
        for (QWidget *w : tabs[0].page->findChildren<QWidget *>())
            if (ZrItemGetHandle(w, 1005) && ZrItemGetHandle(w, 1009))
                centrePanel = w;
        ASSERT_NE(centrePanel, nullptr);
        char text[32];
        ZrItemGetText(centrePanel, 1009, text, sizeof text);
        EXPECT_EQ(std::string(text), std::to_string(block.centre[0] / 10) + "." + std::to_string(block.centre[0] % 10));
        Click(centrePanel, 1005);
        EXPECT_EQ(block.centre[0], 500);
        // Far from the mark a press does not drag.
        QTest::mousePress(preview, Qt::LeftButton, {}, origin + QPoint(1, 1));
        QTest::mouseMove(preview, origin + QPoint(30, 30));
        QTest::mouseRelease(preview, Qt::LeftButton, {}, origin + QPoint(30, 30));
        EXPECT_EQ(block.centre[0], 500);
        Click(dialog, IDOK);
    });
}

TEST_F(SettingsDialog, PresetsAreSavedUnderANameAndErasedAfterAsking)
{
    // The answer to the question before erasing has to be in place before the dialog runs, since
    // the question comes up inside a click.
    ScriptDialogs(std::vector<DialogAnswer>{{IDOK, {}}});
    RunDialog([&](LpxWnd dialog, TabDescriptor *tabs) {
        ZrItemSetTab(dialog, 1000, 1);
        LpxWnd page = tabs[1].page;
        auto *list = Control<QListWidget>(page, 1025);
        ASSERT_EQ(list->count(), 6);
        EXPECT_EQ(ZrItemGetListIndex(page, 1025), 0) << "the default curve matches \"(default)\"";
        // Saving is offered once the curve matches no preset: adding a key clears the choice in
        // the list and enables the button.
        EXPECT_FALSE(ZrItemGetHandle(page, 1016)->isEnabled());
        Click(page, 1018);
        EXPECT_EQ(ZrItemGetListIndex(page, 1025), -1);
        EXPECT_TRUE(ZrItemGetHandle(page, 1016)->isEnabled());

        // Queued before the click that asks for the name, because that click does not return until
        // the name dialog has closed.
        QTimer::singleShot(0, [] {
            QWidget *name = ModalDialog();
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->windowTitle(), "Key Frame");
            Control<QLineEdit>(name, 1026)->setText("Middle key");
            Click(name, IDOK);
        });
        Click(page, 1016);
        ASSERT_EQ(list->count(), 7);
        EXPECT_EQ(list->item(6)->text(), "Middle key");
        EXPECT_EQ(ZrItemGetListIndex(page, 1025), 6);
        EXPECT_TRUE(ZrItemGetHandle(page, 1011)->isEnabled());

        // Choosing a built-in preset copies its curve into the block.
        list->setCurrentRow(2);
        EXPECT_EQ(block.curve.lastKey, 5) << "Bound 1/2 x 3";
        // Going back to the saved entry must bring back its three keys, which proves that the
        // curve was stored and not just the name.
        list->setCurrentRow(6);
        EXPECT_EQ(block.curve.lastKey, 2);
        Click(page, 1011);
        EXPECT_EQ(list->count(), 6);
        Click(dialog, IDOK);
    });
    // The log is taken before the script is ended, and it must hold exactly one question, the one
    // asked before erasing.
    const std::vector<DialogRecord> log = TakeDialogLog();
    EndDialogScript();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].caption, "Erase Key Frame");
    EXPECT_EQ(log[0].text, "Are you OK to erase Middle key entry?");
    HKEY key = nullptr;
    // The registry key itself must still open, so the value not being found means that the entry
    // was erased, not that the key is absent.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Tirvane\\Tessaly\\KeyFramePreset", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Middle key", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(SettingsDialog, TheStandardTileTabEditsItsRecord)
{
    // The record points into the block and sets the limits at 8 across and 6 down. The dialog
    // works on the record itself, so it must outlive the call.
    LpxTileRecord record{block.tiles, 8, 6};
    block.tiles[1] = 6;
    RunDialog(
        [&](LpxWnd dialog, TabDescriptor *tabs) {
            char title[32];
            auto *bar = dialog->findChild<QTabBar *>();
            ASSERT_NE(bar, nullptr);
            EXPECT_EQ(bar->tabText(0), "Tile");
            EXPECT_EQ(bar->tabText(1), "Key Frame");
            ZrItemGetText(tabs[0].page, 1003, title, sizeof title);
            EXPECT_STREQ(title, "6");
            // The second number already stands at its limit of 6, so a step up must leave it
            // there, while the first goes from 1 to 2.
            Control(tabs[0].page, 1004)->findChildren<QToolButton *>().front()->click();
            EXPECT_EQ(block.tiles[1], 6) << "at its maximum";
            Control(tabs[0].page, 1002)->findChildren<QToolButton *>().front()->click();
            EXPECT_EQ(block.tiles[0], 2);
            Click(dialog, IDOK);
        },
        &record);
}

TEST(ColourChooser, KeepsTheCustomColoursInTheRegistry)
{
    kova::test::PrivateFolders folders;
    QTimer::singleShot(0, [] {
        auto *dialog = dynamic_cast<QColorDialog *>(ModalDialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->currentColor(), QColor(10, 20, 30));
        // Slot 3 is changed while the chooser is open, so the registry must be written after it
        // closes, not with the colours it opened with.
        QColorDialog::setCustomColor(3, QColor(1, 2, 3));
        dialog->setCurrentColor(QColor(200, 100, 50));
        dialog->accept();
    });
    EXPECT_EQ(LpxSelectColor(nullptr, RGB(10, 20, 30)), RGB(200, 100, 50));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Tirvane\\Tessaly", 0, KEY_READ, &key), ERROR_SUCCESS);
    BYTE colours[64] = {};
    DWORD size = sizeof colours;
    EXPECT_EQ(RegQueryValueEx(key, "CustomColors", nullptr, nullptr, colours, &size), ERROR_SUCCESS);
    RegCloseKey(key);
    // Sixteen colours of four bytes each: slot 3 begins at byte 12 and holds red, green and blue
    // in that order.
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(colours[12], 1);
    EXPECT_EQ(colours[13], 2);
    EXPECT_EQ(colours[14], 3);

    QTimer::singleShot(0, [] { static_cast<QDialog *>(ModalDialog())->reject(); });
    EXPECT_EQ(LpxSelectColor(nullptr, RGB(5, 6, 7)), RGB(5, 6, 7)) << "cancelled: the colour given";
}

TEST(Strings, TheUsersLanguageChoosesTheText)
{
    char text[64];
    const LpxModule *module = &kModule;
    EXPECT_GT(LpxLoadString(module, 9, text, sizeof text), 0);
    EXPECT_STREQ(text, "Options");
    QLocale::setDefault(QLocale(QLocale::Japanese));
    LpxLoadString(module, 9, text, sizeof text);
    EXPECT_STREQ(text, "ｵﾌﾟｼｮﾝ");
    // The default locale belongs to the whole process, so English is set again for the checks and
    // tests that follow.
    QLocale::setDefault(QLocale(QLocale::English));
    EXPECT_EQ(LpxLoadString(module, 77, text, sizeof text), 0);
    // A buffer of 4 bytes takes 3 characters and the terminating zero, and the number returned
    // leaves the zero out.
    EXPECT_EQ(LpxLoadString(module, 9, text, 4), 3);
    EXPECT_STREQ(text, "Opt");
}

} // namespace

int main(int argc, char **argv)
{
    // Widgets need a QApplication, so it is made before any test runs. The locale is then set to
    // English, which keeps the expected texts independent of the machine's language.
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
