#include "dialogs_impl.h"

#include "platform/module.h"

#include <dlfcn.h>

#include <cstdio>

namespace {

// Only a process that has Qt's widgets loaded can hold a QApplication, and
// there the module brings no library of its own.
bool QtWidgetsLoaded()
{
    void* widgets = dlopen(KOVA_QT_WIDGETS_SONAME, RTLD_LAZY | RTLD_NOLOAD);
    if (!widgets)
        return false;
    dlclose(widgets);
    return true;
}

const QtDialogEntries* LoadQtDialogs()
{
    HMODULE module = LoadLibrary("platform_dialogs_qt");
    if (!module) {
        std::fprintf(stderr, "platform_dialogs_qt: %s\n", LoadLibraryFailure().c_str());
        return nullptr;
    }
    const auto entries = reinterpret_cast<const QtDialogEntries* (*)()>(GetProcAddress(module, "KovaQtDialogEntries"));
    if (!entries) {
        std::fprintf(stderr, "platform_dialogs_qt: no KovaQtDialogEntries\n");
        return nullptr;
    }
    return entries();
}

} // namespace

const QtDialogEntries* QtDialogs()
{
    if (!QtWidgetsLoaded())
        return nullptr;
    // Loaded at the first dialog and kept, like the platform's libraries.
    static const QtDialogEntries* const entries = LoadQtDialogs();
    return entries && entries->available() ? entries : nullptr;
}
