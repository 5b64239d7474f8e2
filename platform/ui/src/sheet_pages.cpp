// Taking pages off a property sheet.
#include "platform/ui/dialog.h"

#include <QSignalBlocker>
#include <QTabWidget>

namespace ui {

bool PropertySheet::RemovePage(int index)
{
    if (index < 0 || index >= PageCount())
        return false;
    PropertyPage* page = Page(index);
    // The page's own list changes with the tabs: no page comes to the front
    // between the two.
    const QSignalBlocker block(tabs_);
    tabs_->removeTab(index);
    page->hide();
    page->setParent(this);
    pages_.erase(pages_.begin() + index);
    current_ = tabs_->currentIndex() < 0 ? 0 : tabs_->currentIndex();
    return true;
}

} // namespace ui
