/*
 * Builds the pages' messages from the string table and shows them under the title of the page's
 * window.
 */
#include "page_messages.h"

#include "resources.h"

#include "platform/dialogs.h"

#include <QWidget>

namespace kovaconf {

namespace {

void Show(QWidget* page, const QString& text, UINT type)
{
    const QString caption = page->window()->windowTitle();
    MessageBox(0, text.toUtf8().constData(), caption.toUtf8().constData(), type);
}

} // namespace

void ShowBoardError(QWidget* page, KovaResult result)
{
    // The unsigned cast keeps a minus sign out, and the padding makes 5 read 00000005.
    const QString code = QString::number(static_cast<unsigned>(result), 16).toUpper().rightJustified(8, '0');
    Show(page, Strings().Load(IDS_SETTING_REFUSED).arg(code), MB_OK | MB_ICONEXCLAMATION);
}

void ShowIntegerRange(QWidget* page, int lowest, int highest)
{
    Show(page, Strings().Load(IDS_ENTER_INTEGER).arg(lowest).arg(highest), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace kovaconf
