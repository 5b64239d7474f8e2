// How the index list falls into printed pages, without a display: rows in
// list order fill a page while their heights (each plus one unit of frame
// line) stay within the page body; a row taller than a whole body gets a
// page of its own and is clipped there.
#pragma once

#include <string>
#include <vector>

namespace navi {

struct PageBand {
    int firstRow = 0, rowCount = 0;
    int top = 0;    // the page's band in list units: the heights of the pages before
    int height = 0; // the sum of (height + 1) of its rows
};

// The print height of a row: at least 60 units with thumbnails, 15 without,
// or what its text needs.
int RowPrintHeight(bool thumbnails, int textHeight);
// The pages of rows of these print heights; none for an empty list.
std::vector<PageBand> PaginateRows(const std::vector<int>& rowHeights, int bodyHeight);
// "%d/%d Page".
std::string PageOfPagesText(int page, int pages);

// The print preview's page steps: the next and previous first page shown
// move by the number of pages shown at once, within 1 .. pages.
int PreviewNextPage(int current, int shown, int pages);
int PreviewPreviousPage(int current, int shown);
// The preview's status text: "Page 2/3", or "Pages 1-2/3" with two shown.
std::string PreviewPageText(int current, int shown, int pages);

} // namespace navi
