// Module resources, dialogs whose messages go to a procedure, and the
// parameter lock.
#include "dialog.h"

#include <QApplication>

#include <mutex>

namespace lpxgui {

// ---- Resources

namespace {

const LpxImageResource *FindImage(const LpxImageResource *images, int count, int id)
{
    for (int i = 0; images && i < count; ++i)
        if (images[i].id == id)
            return &images[i];
    return nullptr;
}

} // namespace

QString ModuleString(const LpxModule *module, int id)
{
    for (int i = 0; module && i < module->stringCount; ++i)
        if (module->strings[i].id == id)
            return ui::Localised(module->strings[i].text, module->strings[i].textJa);
    return QString();
}

QString StringArgument(const void *moduleOrText, int id)
{
    if (id == -1)
        return moduleOrText ? QString::fromUtf8(static_cast<const char *>(moduleOrText)) : QString();
    return ModuleString(static_cast<const LpxModule *>(moduleOrText), id);
}

const LpxDialogTemplate *FindTemplate(const LpxModule *module, int id)
{
    for (int i = 0; module && i < module->dialogCount; ++i)
        if (module->dialogs[i].id == id)
            return &module->dialogs[i];
    return nullptr;
}

QPixmap ModuleIcon(const LpxModule *module, int id)
{
    const LpxImageResource *image = module ? FindImage(module->icons, module->iconCount, id) : nullptr;
    return image ? QPixmap(image->xpm) : QPixmap();
}

QPixmap ModuleBitmap(const LpxModule *module, int id)
{
    const LpxImageResource *image = module ? FindImage(module->bitmaps, module->bitmapCount, id) : nullptr;
    return image ? QPixmap(image->xpm) : QPixmap();
}

QString Clip(const QString &text, int count)
{
    return text.left(count);
}

// ---- The parameter lock

namespace {

std::recursive_mutex &ParameterMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

thread_local int parameterHolds = 0;

} // namespace

ParameterSection::ParameterSection()
{
    ParameterMutex().lock();
    ++parameterHolds;
}

ParameterSection::~ParameterSection()
{
    --parameterHolds;
    ParameterMutex().unlock();
}

ParameterRelease::ParameterRelease() : held_(parameterHolds)
{
    for (int i = 0; i < held_; ++i)
        ParameterMutex().unlock();
    parameterHolds = 0;
}

ParameterRelease::~ParameterRelease()
{
    for (int i = 0; i < held_; ++i)
        ParameterMutex().lock();
    parameterHolds = held_;
}

// ---- Dialogs

DialogWindow::DialogWindow(QWidget *parent, bool child, const LpxModule *module,
                           const LpxDialogTemplate &dialogTemplate, LpxDlgProc procedure, LPARAM parameter)
    : Dialog(parent, dialogTemplate, child), module_(module), procedure_(procedure), parameter_(parameter)
{
}

DialogWindow::~DialogWindow()
{
    Send(WM_DESTROY, 0, 0);
    procedure_ = nullptr;
}

DialogWindow *DialogWindow::From(LpxWnd window)
{
    return dynamic_cast<DialogWindow *>(window);
}

INT_PTR DialogWindow::Message(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!procedure_)
        return FALSE;
    ParameterSection section;
    return procedure_(this, message, wParam, lParam);
}

int DialogBox(const LpxModule *module, int templateId, QWidget *owner, LpxDlgProc procedure, LPARAM parameter)
{
    const LpxDialogTemplate *t = FindTemplate(module, templateId);
    if (!t)
        return IDCANCEL;
    DialogWindow dialog(owner, false, module, *t, procedure, parameter);
    dialog.Start();
    // The preview keeps running while a modal dialog waits for the user.
    ParameterRelease release;
    return dialog.exec();
}

void EndDialog(LpxWnd dlg, int result)
{
    if (auto *d = DialogWindow::From(dlg))
        d->done(result);
}

DialogWindow *CreateChildDialog(QWidget *parent, const LpxModule *module, int templateId, LpxDlgProc procedure,
                                LPARAM parameter)
{
    const LpxDialogTemplate *t = FindTemplate(module, templateId);
    if (!t || !parent)
        return nullptr;
    auto *page = new DialogWindow(parent, true, module, *t, procedure, parameter);
    page->hide();
    page->Start();
    return page;
}

} // namespace lpxgui

extern "C" int LpxDialogBox(const LpxModule *module, int templateId, LpxWnd owner, LpxDlgProc procedure,
                            LPARAM parameter)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || !lpxgui::FindTemplate(module, templateId))
        return -1;
    return lpxgui::DialogBox(module, templateId, owner, procedure, parameter);
}

extern "C" void LpxEndDialog(LpxWnd dlg, int result)
{
    lpxgui::EndDialog(dlg, result);
}
