// TitleFilterApp: the filter's library object. It loads the support
// libraries from the installation folder the registry names (by absolute
// path; the process's current folder is never changed), keeps their
// functions, the two Taskrun workers and the clip path of the last segment
// search, and frees them all when the library goes.
#pragma once

#include "fxhost.h"
#include "taskrun.h"
#include "tonix.h"
#include "velbrix.h"

#include <string>

// What the filter calls of its support libraries.
struct TitleFunctions {
    decltype(&MT_Create) create = nullptr;
    decltype(&MT_Run) run = nullptr;
    decltype(&MT_Wait) wait = nullptr;
    decltype(&MT_Destroy) destroy = nullptr;

    decltype(&EffGetTitle) getTitle = nullptr;
    decltype(&EffSetupQuery) setupQuery = nullptr;
    decltype(&EffGetDescription) getDescription = nullptr;
    decltype(&EffGetParam) getParam = nullptr;
    decltype(&EffGetParamSize) getParamSize = nullptr;
    decltype(&EffSetup) setup = nullptr;
    decltype(&EffCreateMyYUVA) createYuva = nullptr;
    decltype(&EffCalculateBegin) calculateBegin = nullptr;
    decltype(&EffCalculateOdd) calculateOdd = nullptr;
    decltype(&EffCalculateEven) calculateEven = nullptr;
    decltype(&EffCalculateEnd) calculateEnd = nullptr;
    decltype(&EffFreeMyYUVA) freeYuva = nullptr;
    decltype(&EffSetParam) setParam = nullptr;

    int (*elementFree)(RasterElement*) = nullptr;
    RasterElement* (*elementFullAlloc)(int, int) = nullptr;

    decltype(&Tonix_YUV2RGB) yuvToRgb = nullptr;
    decltype(&Tonix_RGB2YUV) rgbToYuv = nullptr;
    decltype(&Tonix_StretchPixHand) stretch = nullptr;
    decltype(&Tonix_GetSettings) getSettings = nullptr;

    decltype(&Velbrix_YUVAlphaMix) alphaMix = nullptr; // bound when present, never called
};

struct KovaModuleHandle;

class TitleFilterApp {
public:
    TitleFilterApp() = default;
    ~TitleFilterApp() { ExitInstance(); }
    TitleFilterApp(const TitleFilterApp&) = delete;
    TitleFilterApp& operator=(const TitleFilterApp&) = delete;

    // LoadTitleLibraries unless done: true when every library and function
    // the filter needs is there.
    bool EnsureLoaded();
    bool Loaded() const { return loaded_; }
    const TitleFunctions& Functions() const { return functions_; }
    const std::string& InstallFolder() const { return installFolder_; }

    // The two workers, created on first use; false when one cannot start.
    bool Workers(TaskrunWorker*& first, TaskrunWorker*& second);

    // The bad-settings message is shown once until the settings serve again.
    bool settingsWarned = false;
    // The clip path the last segment search found.
    char segmentPath[260] = {};

    // Ends the workers and frees the support libraries.
    void ExitInstance();

private:
    bool LoadTitleLibraries();
    KovaModuleHandle* Load(const char* file);

    bool loaded_ = false;
    std::string installFolder_;
    KovaModuleHandle* taskrun_ = nullptr;
    KovaModuleHandle* fxhost_ = nullptr;
    KovaModuleHandle* zrraster_ = nullptr;
    KovaModuleHandle* tonix_ = nullptr;
    KovaModuleHandle* velbrix_ = nullptr;
    KovaModuleHandle* self_ = nullptr;
    TitleFunctions functions_;
    TaskrunWorker* workers_[2] = {};
};

TitleFilterApp& TheTitleFilterApp();
