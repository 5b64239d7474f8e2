/*
 * Lays out the index list for a paged device, paints its pages and shows them in a preview dialog.
 * BeginPrinting fetches each row's data once, measures it and splits the rows into page bands;
 * PrintPage then draws from those stored rows, heights and bands, so it needs a layout made for
 * the same device. Print does both for a whole printer, and the dialog calls it for its pages as
 * well as for the print command. As they share one IndexListPrinter, each run replaces the layout
 * of the one before.
 */
#include "naviprint/listprinter.h"

#include "navicontrols/dvframeinfo.h"
#include "suite/recdate.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace navi {

namespace {

// The page's logical space: 640 units across the square of the smaller
// extent, the rows' top 40 units below the printed area's top margin.
constexpr int kLogicalWidth = 640;
// This and the bottom margin are in device pixels, as they are applied before the painter is
// scaled. The header space, font height and padding below are in list units.
constexpr int kMargin = 100;
constexpr int kBottomMargin = 132;
constexpr int kHeaderSpace = 40;
constexpr int kFontHeight = 12;
// The sum of the 8 units DrawRow leaves free on the left and right of a cell's text; the two must
// change together.
constexpr int kCommentPadding = 16;

QString Tc(const CTimeCode& tc, bool dropFrame) { return QString::fromStdString(TimecodeText(tc, dropFrame)); }

} // namespace

IndexListPrinter::IndexListPrinter(const IndexListModel& model, Request request, bool thumbnails, bool dropFrame)
    : model_(model), request_(std::move(request)), thumbnails_(thumbnails), dropFrame_(dropFrame),
      columns_(IndexColumns(thumbnails)), font_("Arial")
{
    // A size in pixels, not points, so that the font measures 12 list units on every device and
    // the painter's scale brings it to the paper's resolution.
    font_.setPixelSize(kFontHeight);
}

// Uses pageWidth_, so BeginPrinting must have set it for the device, and needs at least one
// column.
int IndexListPrinter::TextHeight(const IndexRowData& data) const
{
    // The comment, the last column, reaches to the page's edge on paper.
    const std::vector<IndexColumn>& columns = columns_;
    int left = 0;
    for (std::size_t i = 0; i + 1 < columns.size(); ++i)
        left += columns[i].width;
    // With the thumbnail mode's own widths the comment starts at 40 + 80 + 120 + 90 = 330. On a
    // page 606 units wide it gets max(120, 276) - 16 = 260 units for its lines.
    const int width = std::max(columns.back().width, pageWidth_ - left) - kCommentPadding;
    const QFontMetrics metrics(font_);
    const int commentLines = static_cast<int>(
        WrapComment(QString::fromStdString(data.comment), metrics, width, std::numeric_limits<int>::max()).size());
    // Three lines at least with thumbnails, because the time code cell stacks in, out and
    // duration.
    return std::max(thumbnails_ ? 3 : 1, commentLines) * metrics.height();
}

// A device of 2000 by 3000 pixels gives side = min(1900, 2868) = 1900 and a scale of 2.96875. The
// page is then 1800 / 2.96875 = 606 units wide, and the body 966 - 40 = 926 units high.
int IndexListPrinter::BeginPrinting(const QPagedPaintDevice& device)
{
    const int width = device.width(), height = device.height();
    // At least 1, so that the scale stays above zero for the divisions below, however small the
    // device.
    const int side = std::max(1, std::min(width - kMargin, height - kBottomMargin));
    scale_ = static_cast<double>(side) / kLogicalWidth;
    pageWidth_ = static_cast<int>((width - 2 * kMargin) / scale_);
    bodyHeight_ = static_cast<int>((height - kBottomMargin) / scale_) - kHeaderSpace;
    rows_.clear();
    heights_.clear();
    for (int i = 0; i < model_.Count(); ++i) {
        // Without a request the row is blank but still stored, so that an index into rows_ and
        // heights_ is also the row's index in the model.
        rows_.push_back(request_ ? request_(model_.RowAt(i)->entry) : IndexRowData{});
        heights_.push_back(RowPrintHeight(thumbnails_, TextHeight(rows_.back())));
    }
    pages_ = PaginateRows(heights_, bodyHeight_);
    return Pages();
}

// The order matters: the margin is moved in device pixels, then the scale is set, then the header
// space is moved in list units. Afterwards y = 0 is the top of the first row, and the titles lie
// at negative y.
void IndexListPrinter::Map(QPainter& painter) const
{
    painter.resetTransform();
    painter.translate(kMargin, kMargin);
    painter.scale(scale_, scale_);
    painter.translate(0, kHeaderSpace);
}

void IndexListPrinter::PrintPage(QPainter& painter, int page)
{
    // A page outside the layout draws nothing; before the first BeginPrinting that is every page.
    if (page < 1 || page > Pages())
        return;
    const PageBand& band = pages_[static_cast<std::size_t>(page - 1)];
    painter.save();
    Map(painter);
    painter.setFont(font_);
    painter.setPen(Qt::black);
    // The column titles.
    const std::vector<IndexColumn>& columns = columns_;
    int x = 0;
    for (const IndexColumn& column : columns) {
        // Reaches from -32 to -14, inside the 40 units of header space. It is drawn before the
        // clip is set, which would cut off everything above y = 0.
        const QRect title(x + 4, -32, column.width, 18);
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, column.title);
        x += column.width;
    }
    const QString pageText = QString::fromStdString(PageOfPagesText(page, Pages()));
    painter.drawText(QRect(0, -38, pageWidth_ - 20, 18), Qt::AlignRight | Qt::AlignTop, pageText);
    // The rows of the band; a row taller than the body is cut at its end,
    // drawn as high as the body so that its centred texts are on the page.
    painter.setClipRect(QRect(0, 0, pageWidth_ + 1, std::min(band.height, bodyHeight_) + 1));
    // Counts from the top of this page, not of the whole list, so the band's own top plays no
    // part.
    int top = 0;
    for (int row = band.firstRow; row < band.firstRow + band.rowCount; ++row) {
        const int height = std::min(heights_[static_cast<std::size_t>(row)], bodyHeight_);
        const IndexRowData& data = rows_[static_cast<std::size_t>(row)];
        if (onPaper_ && paperPicture) {
            // Decoded for its page only: a whole list of full pictures
            // would not fit in memory.
            IndexRowData paper = data;
            // Looks the entry up in the model again, so the list must hold the same rows as when
            // it was laid out.
            paper.thumbnail = paperPicture(model_.RowAt(row)->entry);
            DrawRow(painter, paper, row + 1, top, height);
        } else {
            DrawRow(painter, data, row + 1, top, height);
        }
        // The extra unit is the frame line, counted in the band's height too.
        top += height + 1;
    }
    // Drops the clip, transform, font and pen, so that the next page's titles are not clipped by
    // this one.
    painter.restore();
}

// Cells are chosen by column title, not by position, so one loop serves the columns of both modes.
// A missing picture, duration or recording time leaves its cell without content, except that the
// time code cell keeps its empty brackets.
void IndexListPrinter::DrawRow(QPainter& p, const IndexRowData& d, int number, int top, int height) const
{
    const std::vector<IndexColumn>& columns = columns_;
    p.setPen(QPen(Qt::black, 1));
    int x = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const IndexColumn& column = columns[i];
        // The last column is stretched to the page's edge by the same rule as in TextHeight.
        const int width = i + 1 == columns.size() ? std::max(column.width, pageWidth_ - x) : column.width;
        const QRect cell(x, top, width, height);
        const QRect text = cell.adjusted(8, 0, -8, 0);
        const std::string title = column.title;
        if (title == "No")
            p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QString::number(number));
        else if (title == "Contents" && !d.thumbnail.isNull())
            p.drawImage(QRect(x, top, 80, 59), d.thumbnail);
        else if (title == "TimeCode")
            p.drawText(text, Qt::AlignRight | Qt::AlignVCenter,
                       "In: " + Tc(d.in, dropFrame_) + "\nOut: " + Tc(d.out, dropFrame_) + "\n( " +
                           (d.duration ? Tc(*d.duration, dropFrame_) : QString()) + " )");
        else if (title == "In")
            p.drawText(text, Qt::AlignVCenter, Tc(d.in, dropFrame_));
        else if (title == "Out")
            p.drawText(text, Qt::AlignVCenter, Tc(d.out, dropFrame_));
        else if (title == "Duration" && d.duration)
            p.drawText(text, Qt::AlignVCenter, Tc(*d.duration, dropFrame_));
        else if (title == "RecTime" && d.recordingTime)
            p.drawText(text, Qt::AlignVCenter | (thumbnails_ ? Qt::AlignRight : Qt::AlignLeft),
                       QString::fromStdString(tapeindex::DateText(*d.recordingTime) + (thumbnails_ ? "\n" : "  ") +
                                              tapeindex::TimeText(*d.recordingTime)));
        else if (title == "Comment") {
            // Must wrap with the font and width TextHeight measured with; otherwise the lines
            // would not fit the height the row was given.
            const std::vector<QString> lines = WrapComment(QString::fromStdString(d.comment), QFontMetrics(font_),
                                                           width - kCommentPadding, std::numeric_limits<int>::max());
            QStringList joined;
            for (const QString& line : lines)
                joined << line;
            p.drawText(text, Qt::AlignLeft | Qt::AlignTop, joined.join('\n'));
        }
        // Qt draws a rectangle's right and bottom lines one unit outside its size, hence the -1.
        // Rows without thumbnails get no frames.
        if (thumbnails_ && title != "Contents")
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        x += width;
    }
}

int IndexListPrinter::Print(QPrinter& printer)
{
    // The layout comes before the painter begins, because beginning would already open a page; an
    // empty list returns first.
    const int pages = BeginPrinting(printer);
    if (pages == 0)
        return 0;
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    // Set for the page loop alone, so that PrintPage takes its pictures from paperPicture during a
    // print run.
    onPaper_ = true;
    for (int page = 1; page <= pages; ++page) {
        // The painter's begin has opened the first page, so a new one is asked for from the second
        // on.
        if (page > 1)
            printer.newPage();
        PrintPage(painter, page);
    }
    onPaper_ = false;
    painter.end();
    return pages;
}

IndexPrintPreview::IndexPrintPreview(QWidget* parent, IndexListPrinter& printer) : QDialog(parent), printer_(printer)
{
    setWindowTitle("Print preview");
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    // The numbers are the commands RunCommand switches on; the page keys use the same ones.
    const std::pair<int, const char*> buttons[] = {{58116, "&Print..."}, {58114, "&Next Page"}, {58115, "Pre&v Page"},
                                                   {58117, "Zoom &In"},  {58118, "Zoom &Out"},  {58112, "&Close"}};
    for (const auto& [id, text] : buttons)
        bar->addAction(text, this, [this, id = id] { RunCommand(id); });
    layout->addWidget(bar);
    preview_ = new QPrintPreviewWidget(this);
    // The preview hands over a printer of its own whenever it needs its pages, and the list is
    // laid out anew for it.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* target) { printer_.Print(*target); });
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, [this] { ShowStatus(); });
    // Mouse presses in a scroll area go to its viewport, so the filter has to sit there and not on
    // the preview itself.
    if (auto* view = preview_->findChild<QAbstractScrollArea*>())
        view->viewport()->installEventFilter(this);
    layout->addWidget(preview_, 1);
    status_ = new QLabel(this);
    layout->addWidget(status_);
    resize(640, 720);
}

int IndexPrintPreview::PagesShown() const
{
    return preview_->viewMode() == QPrintPreviewWidget::FacingPagesView ? 2 : 1;
}

QString IndexPrintPreview::StatusText() const { return status_->text(); }

void IndexPrintPreview::ShowStatus()
{
    // The page count comes from the preview and changes when it is rebuilt, which is why
    // previewChanged leads here too.
    status_->setText(QString::fromStdString(PreviewPageText(CurrentPage(), PagesShown(), preview_->pageCount())));
    if (message)
        message(status_->text());
}

void IndexPrintPreview::ScrollToTop()
{
    if (auto* view = preview_->findChild<QAbstractScrollArea*>())
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
}

bool IndexPrintPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested first, as the cast holds just for mouse events. The press is not
    // swallowed: it goes on to the base class.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        ScrollToTop();
    return QDialog::eventFilter(watched, event);
}

void IndexPrintPreview::ShowPage(int page)
{
    // The page steps count from this stored page, not from where the user has scrolled to.
    current_ = page;
    preview_->setCurrentPage(page);
}

// Commands that are carried out end in ShowStatus, as they may change the page or the view. Close
// and unknown ids return before it.
void IndexPrintPreview::RunCommand(int id)
{
    switch (id) {
    case 58116: {
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        // Cancelling the dialog prints nothing. Accepting lays the list out again for the chosen
        // printer, whose page size may differ from the preview's.
        if (dialog.exec() == QDialog::Accepted)
            printer_.Print(printer);
        break;
    }
    case 58114: ShowPage(PreviewNextPage(current_, PagesShown(), preview_->pageCount())); break;
    case 58115: ShowPage(PreviewPreviousPage(current_, PagesShown())); break;
    case 58117: preview_->zoomIn(); break;
    case 58118:
        ScrollToTop();
        preview_->zoomOut();
        break;
    case 58112: reject(); return;
    default: return;
    }
    ShowStatus();
}

// Other keys go on to QDialog, which keeps Escape closing the preview.
void IndexPrintPreview::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_PageDown)
        RunCommand(58114);
    else if (event->key() == Qt::Key_PageUp)
        RunCommand(58115);
    else
        QDialog::keyPressEvent(event);
}

} // namespace navi
