// The index list on paper: the list's column titles above every page, the
// page of pages in the top right corner and the rows as the list shows them,
// with full comments (as many lines as they need), on a page mapped to a
// 640-unit-wide isotropic space. The print preview shows the same pages.
#pragma once

#include "navicontrols/indexlistwindow.h"
#include "naviprint/printpaging.h"

#include <QDialog>
#include <QFont>

#include <functional>

class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QPrintPreviewWidget;
class QLabel;

namespace navi {

class IndexListPrinter {
public:
    using Request = std::function<IndexRowData(CIndexData*)>;
    IndexListPrinter(const IndexListModel& model, Request request, bool thumbnails, bool dropFrame);
    // The columns at the widths the list's header gives them (by default
    // the mode's own).
    void SetColumns(std::vector<IndexColumn> columns) { columns_ = std::move(columns); }
    // On paper a row's picture is its entry's stored thumbnail decoded whole
    // (null: the cell stays blank); the preview shows the drawing copy.
    std::function<QImage(CIndexData*)> paperPicture;

    // Lays the rows out for the device's page; the number of pages.
    int BeginPrinting(const QPagedPaintDevice& device);
    // Page p (from 1) of the laid-out list, onto a painter of that device.
    void PrintPage(QPainter& painter, int page);
    // The whole list onto the printer; the pages printed. An empty list
    // opens no page at all.
    int Print(QPrinter& printer);

    int Pages() const { return static_cast<int>(pages_.size()); }
    // The page body's height in list units (the last layout's).
    int BodyHeight() const { return bodyHeight_; }

private:
    void Map(QPainter& painter) const;
    int TextHeight(const IndexRowData& data) const;
    void DrawRow(QPainter& painter, const IndexRowData& data, int number, int top, int height) const;

    const IndexListModel& model_;
    Request request_;
    bool thumbnails_, dropFrame_;
    std::vector<IndexColumn> columns_;
    bool onPaper_ = false;
    QFont font_;
    double scale_ = 1;
    int pageWidth_ = 640, bodyHeight_ = 0;
    std::vector<IndexRowData> rows_;
    std::vector<int> heights_;
    std::vector<PageBand> pages_;
};

// The print preview: the pages of a printer, with print, next and previous
// page (by the number of pages shown), zoom in and out, and close; the page
// of pages in its status line.
class IndexPrintPreview : public QDialog {
public:
    IndexPrintPreview(QWidget* parent, IndexListPrinter& printer);

    void RunCommand(int id);
    // The first page shown, as the page steps left it.
    int CurrentPage() const { return current_; }
    int PagesShown() const;
    QString StatusText() const;
    QPrintPreviewWidget* Preview() const { return preview_; }
    // The page of pages also goes to the frame's message pane.
    std::function<void(const QString& text)> message;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A press on the pages starts from their top, as zooming out does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowStatus();
    void ShowPage(int page);
    void ScrollToTop();

    IndexListPrinter& printer_;
    QPrintPreviewWidget* preview_;
    QLabel* status_;
    int current_ = 1;
};

} // namespace navi
