/*
 * Finds the installation folder in the registry, loads the support libraries from it by full path
 * and resolves their functions by name into one table. EnsureLoaded drives this and must have
 * returned true before the table or the workers are used. ExitInstance takes it all down again,
 * workers before libraries, and leaves the object ready to load afresh.
 */
#include "loader.h"

#include "filtertexts.h"

#include "platform/dialogs.h"
#include "platform/module.h"
#include "platform/registry.h"

#include <array>

namespace {

// Tried in this order. The first key that opens decides: if its DestDir is missing or empty, the
// later keys are not consulted.
constexpr const char* kInstallKeys[] = {
    "SOFTWARE\\Tirvane\\Premiere Filter Plug-in\\installation",
    "SOFTWARE\\Tirvane\\Tessaly\\installation",
    "SOFTWARE\\Tirvane\\Galvor-RT\\installation",
    "SOFTWARE\\Tirvane\\Nimbrel-RT\\installation",
};

// A non-empty text value of the key, at most 260 bytes.
bool ReadRegistryString(HKEY key, const char* name, std::string& text)
{
    // One zeroed byte more than the 260 offered to the query, so the text ends even if the stored
    // value fills the buffer without a terminator.
    std::array<char, 261> buffer{};
    DWORD type = 0;
    DWORD size = 260;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || buffer[0] == '\0')
        return false;
    text = buffer.data();
    return true;
}

template <class F> void Bind(KovaModuleHandle* module, const char* name, F& function, bool& all)
{
    // A null module gives a null function and clears the flag, so a library that failed to load
    // needs no check before its names are bound.
    function = module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
    all = all && function;
}

} // namespace

TitleFilterApp& TheTitleFilterApp()
{
    // Built on the first call; its destructor runs ExitInstance when the library's static objects
    // are destroyed.
    static TitleFilterApp app;
    return app;
}

bool TitleFilterApp::EnsureLoaded()
{
    // Only success is remembered. After a failure the next call reads the registry and binds every
    // name again.
    if (!loaded_)
        loaded_ = LoadTitleLibraries();
    return loaded_;
}

KovaModuleHandle* TitleFilterApp::Load(const char* file) { return LoadLibrary((installFolder_ + "\\" + file).c_str()); }

bool TitleFilterApp::LoadTitleLibraries()
{
    HKEY key = nullptr;
    bool opened = false;
    for (const char* path : kInstallKeys)
        if ((opened = RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS))
            break;
    if (!opened)
        return false;
    const bool read = ReadRegistryString(key, "DestDir", installFolder_);
    RegCloseKey(key);
    if (!read) {
        MessageBox(0, kNoInstallFolderText, kFilterCaption, MB_OK);
        return false;
    }

    // A retry after a failure keeps what loaded the first time.
    if (!taskrun_)
        taskrun_ = Load("Taskrun.dll");
    if (!fxhost_)
        fxhost_ = Load("fxhost.dll");
    if (!zrraster_)
        zrraster_ = Load("zrraster.dll");
    if (!tonix_)
        tonix_ = Load("Tonix.dll");
    if (!velbrix_)
        velbrix_ = Load("Velbrix.dll");
    // No function is bound from this module, yet loading fails without its handle.
    if (!self_)
        self_ = Load("fl-Tirvane Title Motion Filter.prm");

    TitleFunctions& f = functions_;
    // Velbrix is left out here, as the filter works without it.
    bool all = taskrun_ && fxhost_ && zrraster_ && tonix_ && self_;
    Bind(taskrun_, "MT_Create", f.create, all);
    Bind(taskrun_, "MT_Run", f.run, all);
    Bind(taskrun_, "MT_Wait", f.wait, all);
    Bind(taskrun_, "MT_Destroy", f.destroy, all);
    Bind(fxhost_, "EffGetTitle", f.getTitle, all);
    Bind(fxhost_, "EffSetupQuery", f.setupQuery, all);
    Bind(fxhost_, "EffGetDescription", f.getDescription, all);
    Bind(fxhost_, "EffGetParam", f.getParam, all);
    Bind(fxhost_, "EffGetParamSize", f.getParamSize, all);
    Bind(fxhost_, "EffSetup", f.setup, all);
    Bind(fxhost_, "EffCreateMyYUVA", f.createYuva, all);
    Bind(fxhost_, "EffCalculateBegin", f.calculateBegin, all);
    Bind(fxhost_, "EffCalculateOdd", f.calculateOdd, all);
    Bind(fxhost_, "EffCalculateEven", f.calculateEven, all);
    Bind(fxhost_, "EffCalculateEnd", f.calculateEnd, all);
    Bind(fxhost_, "EffFreeMyYUVA", f.freeYuva, all);
    Bind(fxhost_, "EffSetParam", f.setParam, all);
    // The suffix in these exported names is the size of the arguments in bytes: 4 for one pointer,
    // 8 for two ints.
    Bind(zrraster_, "_ElementFree@4", f.elementFree, all);
    Bind(zrraster_, "_ElementFullAlloc@8", f.elementFullAlloc, all);
    Bind(tonix_, "Tonix_YUV2RGB", f.yuvToRgb, all);
    Bind(tonix_, "Tonix_RGB2YUV", f.rgbToYuv, all);
    Bind(tonix_, "Tonix_StretchPixHand", f.stretch, all);
    Bind(tonix_, "Tonix_GetSettings", f.getSettings, all);
    // A separate flag, so that a missing Velbrix function does not make the whole load fail.
    bool optional = true;
    Bind(velbrix_, "Velbrix_YUVAlphaMix", f.alphaMix, optional);
    return all;
}

bool TitleFilterApp::Workers(TaskrunWorker*& first, TaskrunWorker*& second)
{
    // Only empty slots are filled: if the second worker fails to start, the first is kept and a
    // later call tries just the second.
    for (TaskrunWorker*& worker : workers_)
        if (!worker)
            worker = functions_.create();
    first = workers_[0];
    second = workers_[1];
    return first && second;
}

void TitleFilterApp::ExitInstance()
{
    // The workers run code of Taskrun: they end before it goes.
    for (TaskrunWorker*& worker : workers_) {
        if (worker)
            functions_.destroy(worker);
        worker = nullptr;
    }
    for (KovaModuleHandle** module : {&taskrun_, &fxhost_, &zrraster_, &tonix_, &velbrix_}) {
        if (*module)
            FreeLibrary(*module);
        *module = nullptr;
    }
    // The filter's own handle is not freed: this runs while the filter is
    // being unloaded, and freeing it would unmap the code running here.
    self_ = nullptr;
    // The old pointers lead into freed libraries. With everything cleared, a second call, such as
    // the destructor's after an explicit one, finds nothing left to free.
    functions_ = {};
    loaded_ = false;
}
