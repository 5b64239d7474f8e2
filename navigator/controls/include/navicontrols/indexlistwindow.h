// The owner-drawn index list: one row per entry of the list model, under
// column titles, in two modes (with thumbnails: tall rows with the picture
// and stacked time codes; without: one-line rows with IN, OUT and duration
// columns). It never reads an entry itself: its owner answers a data
// request per row, which the row keeps until it is refreshed.
#pragma once

#include "media/indexdata.h"
#include "navicontrols/indexlistmodel.h"

#include <QImage>
#include <QWidget>

class QHeaderView;
class QMenu;
class QScrollBar;
class QStandardItemModel;

#include <functional>
#include <optional>
#include <unordered_map>

namespace navi {

inline constexpr int kIndexListId = 100;

// What the owner answers for a row.
struct IndexRowData {
    CTimeCode in, out;
    std::optional<CTimeCode> duration;
    std::optional<LONG> recordingTime;
    std::string comment;
    QImage thumbnail; // null: "Now Loading..."
};

// Notification codes to the owner.
enum IndexListCode {
    kListDoubleClick = 0,
    kListDoubleClickComment = 3,
    kListSelection = 5,
    kListRefresh = 8,
    kListRowsMoved = 10,
};

struct IndexColumn {
    const char* title;
    int width;
    int kind;
};

// The columns shown in a mode.
std::vector<IndexColumn> IndexColumns(bool thumbnails);
// The comment broken into lines no wider than width pixels (by whole
// characters), at most maxLines.
std::vector<QString> WrapComment(const QString& comment, const QFontMetrics& metrics, int width, int maxLines);

class IndexListWindow : public QWidget {
public:
    IndexListWindow(QWidget* parent, IndexListModel& model);

    IndexListModel& Model() { return model_; }
    // The columns shown, at the widths the header holds.
    const std::vector<IndexColumn>& Columns() const { return columns_; }
    QHeaderView* Header() const { return header_; }
    QScrollBar* HorizontalBar() const { return horizontal_; }
    QScrollBar* VerticalBar() const { return vertical_; }
    void SetThumbnailMode(bool shown);
    void SetDropFrame(bool on);
    // Lays out rows and redraws.
    void Relayout();
    void RefreshRow(IndexListItem* row);
    // What the row was last drawn with; null before its first drawing or
    // after a refresh.
    const IndexRowData* Drawn(const IndexListItem* row) const;
    void EnsureVisible(IndexListItem* row);
    int RowHeight() const { return thumbnails_ ? 60 : 15; }
    int HeaderHeight() const;
    // A wheel turn over the list scrolls it; false when the point is not in it.
    bool HandleWheel(const QPoint& global, int delta);

    std::function<IndexRowData(CIndexData*)> request;
    std::function<void(int code, IndexListItem* row)> notify;
    // The popup a right click shows (owned by the caller; null for none).
    std::function<QMenu*()> contextMenu;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const IndexRowData& Data(IndexListItem* row);
    IndexListItem* RowAtPoint(const QPoint& p) const;
    void DrawCell(QPainter& p, const IndexColumn& column, const QRect& cell, IndexListItem* row);
    void ScrollTo(int offset);
    void SmoothScrollTo(int offset, int divisor);
    int ContentHeight() const;
    int ContentWidth() const;
    // The header's items follow the columns of the mode.
    void SyncHeader();
    void ScrollHorzTo(int offset);
    void PlaceBars();

    IndexListModel& model_;
    std::unordered_map<const IndexListItem*, IndexRowData> cache_;
    QFont font_;
    bool thumbnails_ = true;
    bool dropFrame_ = true;
    int scroll_ = 0;
    int hscroll_ = 0;
    // The rows' area: the window less the header and the bars shown.
    QSize visible_;
    std::vector<IndexColumn> columns_;
    QStandardItemModel* headerItems_;
    QHeaderView* header_;
    QScrollBar* vertical_;
    QScrollBar* horizontal_;
    // Dragging a row to a new place; a click on the only selected row
    // deselects it once no double click followed.
    IndexListItem* dragSource_ = nullptr;
    IndexListItem* dropMark_ = nullptr;
    bool dropAtEnd_ = false;
    bool pendingDeselect_ = false;
};

} // namespace navi
