// The index list's header control: its items follow the display mode, a
// column dragged to a new width keeps it and the rows follow it, and the
// rows scroll sideways under the header when the columns are wider than
// the window.
#include "navicontrols/indexlistwindow.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTest>

using namespace navi;

namespace {

class IndexListWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (CIndexData& entry : entries_)
            model_.AppendRow(&entry);
        list_.request = [](CIndexData*) {
            IndexRowData data;
            data.comment = "a comment";
            return data;
        };
        list_.notify = [this](int code, IndexListItem*) { codes_.push_back(code); };
        list_.resize(300, 200);
        list_.show();
        list_.Relayout();
    }

    std::vector<std::pair<std::string, int>> HeaderItems() const
    {
        std::vector<std::pair<std::string, int>> items;
        QHeaderView* header = list_.Header();
        for (int i = 0; i < header->count(); ++i)
            items.emplace_back(header->model()->headerData(i, Qt::Horizontal).toString().toStdString(),
                               header->sectionSize(i));
        return items;
    }

    // Drags the right edge of header item index by dx, as a user would.
    void DragEdge(int index, int dx)
    {
        QHeaderView* header = list_.Header();
        const QPoint edge(header->sectionViewportPosition(index) + header->sectionSize(index) - 1,
                          header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
        QTest::mouseMove(header->viewport(), edge + QPoint(dx / 2, 0));
        QTest::mouseMove(header->viewport(), edge + QPoint(dx, 0));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge + QPoint(dx, 0));
    }

    // The notification a double click at x in the first row sends.
    int DoubleClickAt(int x)
    {
        codes_.clear();
        QTest::mouseDClick(&list_, Qt::LeftButton, {}, QPoint(x, list_.HeaderHeight() + 10));
        return codes_.empty() ? -1 : codes_.back();
    }

    CIndexData entries_[3];
    IndexListModel model_;
    IndexListWindow list_{nullptr, model_};
    std::vector<int> codes_;
};

} // namespace

TEST_F(IndexListWindowTest, HeaderItemsFollowTheModeAndKeepDraggedWidths)
{
    using Items = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(HeaderItems(),
              (Items{{"No", 40}, {"Contents", 80}, {"TimeCode", 120}, {"RecTime", 90}, {"Comment", 120}}));
    EXPECT_EQ(list_.Header()->height(), list_.HeaderHeight());

    DragEdge(4, 60);
    EXPECT_EQ(list_.Header()->sectionSize(4), 180);
    EXPECT_EQ(list_.Columns()[4].width, 180) << "the list draws at the header's widths";

    list_.SetThumbnailMode(false);
    EXPECT_EQ(HeaderItems(),
              (Items{{"No", 40}, {"In", 80}, {"Out", 80}, {"Duration", 80}, {"RecTime", 140}, {"Comment", 180}}));
    list_.SetThumbnailMode(true);
    EXPECT_EQ(HeaderItems(),
              (Items{{"No", 40}, {"Contents", 80}, {"TimeCode", 120}, {"RecTime", 90}, {"Comment", 180}}));
}

// Columns 510 wide in a 300-pixel window: the bar scrolls rows and header
// together, a line at a time by 210 pixels, and never past the last column.
TEST_F(IndexListWindowTest, RowsScrollSidewaysUnderTheHeader)
{
    QScrollBar* bar = list_.HorizontalBar();
    ASSERT_FALSE(bar->isHidden());
    const int visible = bar->width();
    EXPECT_EQ(bar->maximum(), 450 - visible);
    EXPECT_EQ(bar->pageStep(), visible);

    // Unscrolled, x 250 lies in RecTime (240-330); scrolled by a line it
    // lies in Comment (330-450).
    EXPECT_EQ(DoubleClickAt(250), kListDoubleClick);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(bar->value(), std::min(210, bar->maximum()));
    EXPECT_EQ(list_.Header()->offset(), bar->value());
    EXPECT_EQ(DoubleClickAt(250), kListDoubleClickComment);

    // A wider column gives more to scroll; a window wide enough none.
    DragEdge(1, 100);
    EXPECT_EQ(bar->maximum(), 550 - visible);
    list_.resize(700, 200);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(list_.Header()->offset(), 0);
    EXPECT_EQ(DoubleClickAt(250), kListDoubleClick);
}
