#include "naviprint/printpaging.h"

#include <algorithm>
#include <cstdio>

namespace navi {

int RowPrintHeight(bool thumbnails, int textHeight) { return std::max(thumbnails ? 60 : 15, textHeight); }

std::vector<PageBand> PaginateRows(const std::vector<int>& rowHeights, int bodyHeight)
{
    std::vector<PageBand> pages;
    PageBand page;
    for (int row = 0; row < static_cast<int>(rowHeights.size()); ++row) {
        const int height = rowHeights[static_cast<std::size_t>(row)] + 1;
        // A page that already holds rows ends where the next one does not
        // fit; an empty page takes the row whatever its height, so that a
        // row taller than the body still gets printed (clipped).
        if (page.rowCount > 0 && page.height + height > bodyHeight) {
            pages.push_back(page);
            page = PageBand{row, 0, page.top + page.height, 0};
        }
        if (page.rowCount == 0)
            page.firstRow = row;
        ++page.rowCount;
        page.height += height;
    }
    if (page.rowCount > 0)
        pages.push_back(page);
    return pages;
}

std::string PageOfPagesText(int page, int pages)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d Page", page, pages);
    return text;
}

int PreviewNextPage(int current, int shown, int pages)
{
    return std::clamp(current + shown, 1, std::max(1, pages));
}

int PreviewPreviousPage(int current, int shown) { return std::max(1, current - shown); }

std::string PreviewPageText(int current, int shown, int pages)
{
    char text[80];
    if (shown > 1 && current < pages)
        std::snprintf(text, sizeof text, "Pages %d-%d/%d", current, current + 1, pages);
    else
        std::snprintf(text, sizeof text, "Page %d/%d", current, pages);
    return text;
}

} // namespace navi
