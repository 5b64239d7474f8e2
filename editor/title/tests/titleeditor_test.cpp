// The title editor over a timeline on a private board: it opens over the
// timeline's frame, a text is placed, typed (also through the input method),
// moved, resized, given a font, colours and its motion, OK puts the title on
// the Title track, and the rendered title's frames show the text fading in.
#include "timelinewindowtest.h"

#include "koedit/titleediting.h"
#include "platform/dialogscript.h"
#include "textattributepage.h"
#include "textcolorpage.h"
#include "textfxpage.h"
#include "titlecanvas.h"

#include <QComboBox>
#include <QInputMethodEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>

namespace koedit {
namespace {

// An NTSC DV frame decoded whole.
QImage Decode(const BYTE* frame)
{
    QImage image(720, 480, QImage::Format_RGB32);
    EXPECT_TRUE(suite::DecodeDvPicture(frame, image));
    return image;
}

// The preview window: the timeline's frame decoded, stretched over it.
class PreviewWidget : public QWidget {
public:
    void Show(const BYTE* frame)
    {
        picture = Decode(frame);
        update();
    }
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (!picture.isNull())
            p.drawImage(rect(), picture);
    }
};

struct ClipsHost : TitleClipsHost {
    void TakeUndoSnapshot() override { ++snapshots; }
    void DropUndoSnapshot() override { ++dropped; }
    void MarkModified() override { ++modified; }
    int snapshots = 0, dropped = 0, modified = 0;
};

class TitleEditorTest : public TimelineWindowTest {
protected:
    void Open()
    {
        StartBoard();
        OpenWindow(900, 300);
        ASSERT_TRUE(Seq().LoadMainEntry(clipA, 0, 39, FALSE));
        ASSERT_TRUE(Seq().LoadMainEntry(clipB, 0, 39, FALSE));
        ASSERT_TRUE(Seq().LoadMainEntry(clipC, 0, 39, FALSE));
        preview.resize(640, 480);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        TitleEditingView view;
        view.jumpToFrame = [this](LONG f) { ShowFrame(f); };
        view.showDvFrame = [this](const BYTE* frame) { preview.Show(frame); };
        view.dropDvFrame = [this] { ShowFrame(Seq().GetCurrentFrame()); };
        editing = std::make_unique<TitleEditing>(Seq(), clipsHost, &preview, view);
    }

    void ShowFrame(LONG f)
    {
        Seq().GoToFrame(f);
        std::vector<BYTE> frame(kFrameSize);
        ASSERT_TRUE(Seq().ReadTimelineFrame(f, frame.data()));
        preview.Show(frame.data());
    }

    void Shot(QWidget* w, const std::string& name)
    {
        const std::string folder = std::string(KOEDIT_TEST_OUTPUT) + "/title";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(w->grab().save(QString::fromStdString(folder + "/" + name)));
    }

    // Pixels whose luma differs by more than 40 inside a rectangle of two
    // decoded frames, and their mean column.
    struct Change {
        int pixels = 0;
        int meanX = 0;
    };
    Change Changed(const mediatest::Frame& a, const mediatest::Frame& b, QRect r)
    {
        const QImage x = Decode(a.data()), y = Decode(b.data());
        Change c;
        long long sumX = 0;
        for (int j = r.top(); j <= r.bottom(); ++j)
            for (int i = r.left(); i <= r.right(); ++i)
                if (std::abs(qGray(x.pixel(i, j)) - qGray(y.pixel(i, j))) > 40) {
                    ++c.pixels;
                    sumX += i;
                }
        c.meanX = c.pixels ? static_cast<int>(sumX / c.pixels) : 0;
        return c;
    }
    mediatest::Frame TimelineFrame(LONG f)
    {
        mediatest::Frame frame(kFrameSize);
        EXPECT_TRUE(Seq().ReadTimelineFrame(f, frame.data()));
        return frame;
    }

    PreviewWidget preview;
    ClipsHost clipsHost;
    std::unique_ptr<TitleEditing> editing;
};

TEST_F(TitleEditorTest, TitleIsComposedOnTheCanvasAndRenderedOnTheTimeline)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowFrame(20);
    ASSERT_TRUE(editing->EditTitleAtPosition());
    CTextSetting* editor = editing->Editor();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    ASSERT_EQ(Seq().GetTitleCount(), 1u);
    EXPECT_EQ(clipsHost.snapshots, 1);
    TitleEntry* entry = editor->Entry();
    ASSERT_TRUE(entry->isVisible());

    // Typed Latin text goes into the object; the status text follows its box.
    entry->setFocus();
    QTest::keyClicks(entry, "KOVA");
    CTextObj* latin = editor->Current();
    EXPECT_EQ(latin->m_strText, "KOVA");
    EXPECT_GT(latin->m_rcBounds.right - latin->m_rcBounds.left, 40);
    EXPECT_TRUE(editor->windowTitle().startsWith("Title    X:Y[072:050]"));

    // Resized and given a face through the Attributes page.
    auto* size = editor->AttributePage()->ItemAs<QComboBox>(1074);
    const LONG narrow = latin->m_rcBounds.right - latin->m_rcBounds.left;
    size->setEditText("60");
    EXPECT_EQ(latin->m_nPointSize, 60);
    EXPECT_GT(latin->m_rcBounds.right - latin->m_rcBounds.left, narrow);
    auto* faces = editor->AttributePage()->ItemAs<QComboBox>(1062);
    const int dejavu = faces->findText("DejaVu Sans", Qt::MatchExactly);
    ASSERT_GE(dejavu, 0);
    faces->setCurrentIndex(dejavu);
    emit faces->activated(dejavu);
    EXPECT_EQ(latin->m_strFaceName, "DejaVu Sans");

    // Body colour 1 from the colour dialog, an edge from the Color page.
    editor->SetActivePage(1);
    kova::test::KovaTest::AnswerDialogs({DialogAnswer{IDOK, {"255"}}}); // red
    QWidget* swatch = editor->ColorPage()->Item(1068);
    QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(latin->m_bodySolid.colour, 0x0000FFu);
    editor->ColorPage()->SetItemText(1083, "3");
    editor->ColorPage()->Send(WM_COMMAND, MAKELONG(1083, EN_KILLFOCUS), 0);
    EXPECT_TRUE(latin->m_bEdge);
    EXPECT_EQ(latin->m_edge.size, 3);

    // Moved by dragging on the canvas: 640 pixels of the window are 720 of the frame.
    TitleCanvas* canvas = editor->Canvas();
    const QRect box = editor->CanvasToClient(latin->m_rcBounds);
    editor->SetTextMode(FALSE);
    QTest::mousePress(canvas, Qt::LeftButton, {}, box.center());
    QTest::mouseMove(canvas, box.center() + QPoint(64, 48));
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, box.center() + QPoint(64, 48));
    EXPECT_NEAR(latin->m_nX, 72 + 72, 2);
    EXPECT_NEAR(latin->m_nY, 50 + 48, 2);
    Shot(&preview, "canvas-selected.png");

    // A second text, typed through the input method: Japanese into a Latin
    // face switches to a face with Japanese.
    editor->SetActivePage(0);
    editor->AddTextObject();
    CTextObj* japanese = editor->Current();
    ASSERT_NE(japanese, latin);
    {
        QInputMethodEvent composing("にほんご", {});
        QApplication::sendEvent(entry, &composing);
        EXPECT_TRUE(editor->m_composing);
        QInputMethodEvent committed;
        committed.setCommitString("日本語");
        QApplication::sendEvent(entry, &committed);
        EXPECT_FALSE(editor->m_composing);
    }
    EXPECT_EQ(japanese->m_strText, "日本語");
    EXPECT_GE(japanese->m_byCharSet, 128);
    japanese->m_nY = 300;
    editor->RedrawCanvas(TRUE, FALSE);

    // The motion: a slide in over 20 frames, a wipe out.
    editor->SetActivePage(2);
    Shot(editor, "page-motion.png");
    auto* inEffect = editor->MotionPage()->ItemAs<QComboBox>(1161);
    const int slide = inEffect->findText("Dissolve Slide Left", Qt::MatchStartsWith);
    ASSERT_GE(slide, 0) << inEffect->count() << " effects, the first " << inEffect->itemText(0).toStdString();
    const std::string slideName = inEffect->itemText(slide).toStdString();
    inEffect->setCurrentIndex(slide);
    emit inEffect->activated(slide);
    editor->MotionPage()->SetItemText(1005, "00:00:00:20");
    editor->MotionPage()->Send(WM_COMMAND, MAKELONG(1005, EN_KILLFOCUS), 0);
    EXPECT_EQ(editor->m_timing.inDuration, 20u);
    EXPECT_EQ(Seq().GetTitleView(0)->inDuration, 20u); // kept in step while open

    editor->SetActivePage(0);
    Shot(editor, "page-attributes.png");
    editor->SetActivePage(1);
    Shot(editor, "page-color.png");
    editor->ShowPreview();
    EXPECT_TRUE(editor->m_previewShown);
    Shot(&preview, "preview.png");

    // OK: the title goes to the Title track with its timing and effects.
    editor->PressOK();
    ASSERT_TRUE(editing->IsTitleEditorFinished());
    editing->CloseTitleEditor(false);
    ASSERT_EQ(Seq().GetTitleCount(), 1u);
    const CMltAvi::TitleView view = *Seq().GetTitleView(0);
    EXPECT_EQ(view.start, 20u);
    EXPECT_EQ(view.inDuration, 20u);
    EXPECT_EQ(view.inEffect, slideName);
    ASSERT_EQ(view.title->m_objects.size(), 2u);
    EXPECT_EQ(view.title->m_objects[1]->m_strText, "日本語");
    EXPECT_TRUE(std::filesystem::exists(Folders().WinDir() + "/TitleDef.dat"));

    // Rendered: the frames show the text where it stands, and it slides in
    // from the right through the in phase. Timeline frame n is tape frame n
    // under the title (in phase 20 .. 39, hold from 40).
    ASSERT_TRUE(editing->Clips().Render(0));
    const TitleRect b = view.title->m_objects[0]->m_rcBounds;
    const QRect band(0, b.top, 720, b.bottom - b.top);
    std::vector<Change> changes;
    for (LONG f : {21L, 30L, 45L})
        changes.push_back(Changed(source[static_cast<std::size_t>(f)], TimelineFrame(f), band));
    EXPECT_LT(changes[0].pixels, changes[1].pixels);
    EXPECT_LT(changes[1].pixels, changes[2].pixels);
    EXPECT_GT(changes[1].meanX, changes[2].meanX + 20);
    EXPECT_NEAR(changes[2].meanX, (b.left + b.right) / 2, 40);
}

// The canvas's plain drawing measures what it draws: the box of a
// horizontal text and of a vertical one (columns, turned).
TEST(TitleSheetPlacement, BesideThePreviewFirstThenWhereItWasUnlessOffTheDesktop)
{
    const QRect desktop(0, 0, 2560, 1024); // two screens side by side
    const QPoint corner(10, 20);
    const struct {
        int left, top;
        std::optional<QPoint> preview, place;
    } cases[] = {
        {-1, -1, corner, QPoint(654, 20)},
        {-1, -1, std::nullopt, std::nullopt},
        {300, 200, corner, QPoint(300, 200)},
        {2000, 500, corner, QPoint(2000, 500)}, // on the second screen
        {2600, 500, corner, std::nullopt},      // after the second screen went
        {300, -40, corner, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SheetPosition(c.left, c.top, c.preview, desktop), c.place) << c.left << "," << c.top;
}

TEST(TitleCanvasDrawing, BoxesOfHorizontalAndVerticalText)
{
    CTextObj text;
    text.m_strText = "KOVA\r\nTitle";
    text.m_nX = 100;
    text.m_nY = 40;
    text.Draw(nullptr, TRUE, FALSE, 0, 480);
    const TitleRect box = text.m_rcBounds;
    EXPECT_EQ(box.left, 100);
    EXPECT_EQ(box.top, 40);
    EXPECT_NEAR(box.bottom - box.top, 2 * text.m_nLineHeight, 2);
    EXPECT_GT(box.right - box.left, box.bottom - box.top);
    CTextObj vertical;
    vertical.m_strFaceName = "@IPAGothic";
    vertical.m_strText = "縦書き\r\n二行";
    vertical.Draw(nullptr, TRUE, FALSE, 0, 480);
    const TitleRect v = vertical.m_rcBounds;
    EXPECT_EQ(v.right - v.left, 2 * vertical.m_nLineHeight);
    EXPECT_GT(v.bottom - v.top, v.right - v.left);
    // Measured only, a text ending with CR LF counts its empty last line.
    text.m_strText = "KOVA\r\n";
    text.Draw(nullptr, TRUE, FALSE, 0, 480);
    EXPECT_NEAR(text.m_rcBounds.bottom - text.m_rcBounds.top, 2 * text.m_nLineHeight, 2);
}

TEST_F(TitleEditorTest, CancelRemovesANewTitleAndLeavesTheDefaults)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ShowFrame(10);
    ASSERT_TRUE(editing->EditTitleAtPosition());
    QTest::keyClicks(editing->Editor()->Entry(), "gone");
    editing->Editor()->PressCancel();
    editing->CloseTitleEditor(false);
    EXPECT_EQ(Seq().GetTitleCount(), 0u);
    EXPECT_EQ(clipsHost.dropped, 1);
    EXPECT_FALSE(std::filesystem::exists(Folders().WinDir() + "/TitleDef.dat"));
    // Too close to the next title (less than one second free): no new title.
    ASSERT_EQ(Seq().AddTitle(60, 5, "Dissolve", {}, 30, 5, "Dissolve", {}, std::make_unique<CTitleObj>()), 0);
    ShowFrame(40);
    EXPECT_FALSE(editing->EditTitleAtPosition());
    EXPECT_EQ(Seq().GetTitleCount(), 1u);
}

} // namespace
} // namespace koedit
