/*
 * Shows the dialogs with Qt widgets and hands them out as a table of function pointers. Each
 * dialog entry builds its widget in a lambda passed to on_gui_thread, which runs it on the
 * application's thread and returns the answer id. Around that, buttons, icons, filters and colours
 * are translated to Qt's forms and the results back. The application object must exist before a
 * dialog entry is called, which is what the table's first entry reports.
 */
#include "dialogs_impl.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <QThread>

#include <map>

namespace {

// Widgets live on the GUI thread; a worker's dialog is run there and the
// worker waits for the answer, as a thread's own message box would block it.
template <typename Fn>
int on_gui_thread(Fn&& fn)
{
    // A call already on the GUI thread runs directly, since a blocking queued call to its own
    // thread would deadlock. From a worker, capturing by reference works because the worker stays
    // blocked until the lambda has finished.
    int result = IDCANCEL;
    if (QThread::currentThread() == qApp->thread())
        result = fn();
    else
        QMetaObject::invokeMethod(qApp, [&] { result = fn(); }, Qt::BlockingQueuedConnection);
    return result;
}

// The icon bits form one number, not separate flags: MB_ICONWARNING is 0x30, which is also the
// bits of 0x10 and 0x20 together. They are therefore masked and compared whole.
QMessageBox::Icon icon_of(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The returned pointer belongs to the box and later identifies the clicked button. Qt has no
// standard button for the last two ids, so those get their own text and the accept role; of the
// ids in MessageBoxButtons, only IDCONTINUE reaches the default case.
QAbstractButton* add_button(QMessageBox& box, int id)
{
    switch (id) {
    case IDOK: return box.addButton(QMessageBox::Ok);
    case IDCANCEL: return box.addButton(QMessageBox::Cancel);
    case IDABORT: return box.addButton(QMessageBox::Abort);
    case IDRETRY: return box.addButton(QMessageBox::Retry);
    case IDIGNORE: return box.addButton(QMessageBox::Ignore);
    case IDYES: return box.addButton(QMessageBox::Yes);
    case IDNO: return box.addButton(QMessageBox::No);
    case IDTRYAGAIN: return box.addButton(QMessageBox::tr("&Try Again"), QMessageBox::AcceptRole);
    default: return box.addButton(QMessageBox::tr("&Continue"), QMessageBox::AcceptRole);
    }
}

// "AVI File (*.avi)|*.avi|All Files (*.*)|*.*||" becomes
// "AVI File (*.avi) (*.avi)" and "All Files (*.*) (*)".
QStringList name_filters(const std::string& filter)
{
    QStringList parts = QString::fromUtf8(filter.c_str()).split(QLatin1Char('|'));
    QStringList out;
    // The sample filter splits into six parts, the last two empty from the closing bars, so the
    // loop stops at i = 4. The bound i + 1 skips a description that has no patterns after it.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        // Qt separates patterns with spaces, so "*.avi; *.wav" becomes "*.avi *.wav".
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        out << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

// The cast also yields null for a plain QCoreApplication, which cannot show widgets.
bool QtDialogsAvailable()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

int QtMessageBox(const DialogRecord& request, const std::vector<int>& buttons, int fallback)
{
    return on_gui_thread([&] {
        QMessageBox box(QApplication::activeWindow());
        box.setWindowTitle(QString::fromUtf8(request.caption.c_str()));
        box.setText(QString::fromUtf8(request.text.c_str()));
        box.setIcon(icon_of(request.flags));
        // Maps each button to its answer id, as exec's own result would not tell the custom
        // buttons apart by id. The map is sorted by pointer, so it must not be used for the
        // display order.
        std::map<QAbstractButton*, int> ids;
        QAbstractButton* cancel = nullptr;
        for (int id : buttons) {
            QAbstractButton* b = add_button(box, id);
            ids[b] = id;
            if (id == IDCANCEL)
                cancel = b;
        }
        for (auto& [button, id] : ids) {
            if (id == fallback)
                box.setDefaultButton(qobject_cast<QPushButton*>(button));
        }
        // Escape answers Cancel, or OK on a box that has only OK.
        if (ids.size() == 1)
            cancel = ids.begin()->first;
        box.setEscapeButton(cancel);
        box.exec();
        // If the clicked button is not in the map, the answer is the cancel button's id, or the
        // fallback when there is no such button.
        auto it = ids.find(box.clickedButton());
        if (it != ids.end())
            return it->second;
        return cancel ? ids[cancel] : fallback;
    });
}

// The list's size, type and date columns as wide as what they show, the
// name taking the rest of a dialog wide enough for all four.
void ShowWholeColumns(QFileDialog& dialog)
{
    dialog.resize(std::max(dialog.width(), 760), std::max(dialog.height(), 460));
    // The view is looked up by the object name it has inside Qt's own file dialog. Where it is not
    // found, just the size is changed.
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    if (!tree)
        return;
    QHeaderView* header = tree->header();
    // A stretched last section would override the content width set for that column below.
    header->setStretchLastSection(false);
    for (int c = 0; c < header->count(); ++c)
        header->setSectionResizeMode(c, c == 0 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
}

int QtFileDialog(const FileDialogRequest& request, std::vector<std::string>& chosen)
{
    // Declared outside the lambda, which fills it on the GUI thread; it is read after
    // on_gui_thread has returned, so the two threads do not touch it at once.
    QStringList files;
    int answer = on_gui_thread([&] {
        QFileDialog dialog(QApplication::activeWindow(), QString::fromUtf8(request.title.c_str()),
                           QString::fromUtf8(request.folder.c_str()));
        dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // A save dialog must accept names that do not exist yet. When opening, multiple selection
        // is tested first because its mode already requires existing files.
        if (!request.open)
            dialog.setFileMode(QFileDialog::AnyFile);
        else if (request.flags & OFN_ALLOWMULTISELECT)
            dialog.setFileMode(QFileDialog::ExistingFiles);
        else if (request.flags & OFN_FILEMUSTEXIST)
            dialog.setFileMode(QFileDialog::ExistingFile);
        else
            dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting unless told otherwise, so the question is turned off when the
        // flag is absent.
        if (!request.open && !(request.flags & OFN_OVERWRITEPROMPT))
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDefaultSuffix(QString::fromUtf8(request.defaultExt.c_str()));
        QStringList filters = name_filters(request.filter);
        if (!filters.isEmpty())
            dialog.setNameFilters(filters);
        if (!request.fileName.empty())
            dialog.selectFile(QString::fromUtf8(request.fileName.c_str()));
        ShowWholeColumns(dialog);
        if (dialog.exec() != QDialog::Accepted)
            return IDCANCEL;
        files = dialog.selectedFiles();
        return files.isEmpty() ? IDCANCEL : IDOK;
    });
    // Paths are appended, so the caller has to pass an empty vector; FileDialog passes the paths
    // of a new record.
    for (const QString& f : files)
        chosen.push_back(f.toStdString());
    return answer;
}

int QtColorDialog(COLORREF* colour, COLORREF customColours[16])
{
    // Red is in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The way back
    // drops alpha and leaves the top byte zero.
    const auto toQt = [](COLORREF c) {
        return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                      static_cast<int>((c >> 16) & 0xFF));
    };
    const auto fromQt = [](QColor c) { return static_cast<COLORREF>(c.red() | c.green() << 8 | c.blue() << 16); };
    return on_gui_thread([&] {
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, toQt(customColours[i]));
        const QColor chosen = QColorDialog::getColor(toQt(*colour), QApplication::activeWindow());
        // Qt keeps the custom colours for the whole process, so they are loaded before the dialog
        // and copied back after it. Copying before the validity check keeps the user's changes
        // even when the dialog is cancelled.
        for (int i = 0; i < 16; ++i)
            customColours[i] = fromQt(QColorDialog::customColor(i));
        if (!chosen.isValid())
            return IDCANCEL;
        *colour = fromQt(chosen);
        return IDOK;
    });
}

} // namespace

const QtDialogEntries* KovaQtDialogEntries()
{
    // The order must match the fields of QtDialogEntries. Being static, the table outlives the
    // call that returns its address.
    static const QtDialogEntries entries{QtDialogsAvailable, QtMessageBox, QtFileDialog, QtColorDialog};
    return &entries;
}
