// The engine's side of the transition plug-ins: CEffectEngine wraps one
// plug-in library of the "Effect" folder beside the program and the names
// of its variants; CEffectEngineDriver loads every such library, finds a
// variant by its display name and forwards FunctionControl codes to it.
#pragma once

#include "platform/module.h"
#include "platform/object.h"
#include "platform/wintypes.h"
#include "transitionframe.h"
#include "transitionplugin.h"

#include <string>
#include <vector>

class CEffectParam;

// The name a transition gets when the editor adds one without choosing a
// plug-in variant; DefaultTransitionName picks the one of the system's
// language. No plug-in offers it: the host serves it itself with a plain
// cross-fade, so that a default transition does not render as nothing.
constexpr const char* kDissolveName = "Dissolve";
constexpr const char* kDissolveNameJapanese = "ディゾルブ";
const char* DefaultTransitionName();

class CEffectEngine : public CObject {
    DECLARE_DYNCREATE(CEffectEngine)

public:
    CEffectEngine() = default;
    // Unloads the library.
    ~CEffectEngine() override;
    CEffectEngine(const CEffectEngine&) = delete;
    CEffectEngine& operator=(const CEffectEngine&) = delete;

    // Keeps the library (null for one built into the host) and its entry and
    // reads the variant names (code 1) until the plug-in has no more.
    void Attach(HMODULE module, FunctionControlFn entry);

    int HasSetup(int variant) const { return Call(variant, FC_HAS_SETUP, nullptr); }
    int RunSetup(int variant, TransitionFrame* frame) const { return Call(variant, FC_RUN_SETUP, frame); }
    int GetParamSize(int variant) const { return Call(variant, FC_GET_PARAM_SIZE, nullptr); }
    int GetParams(int variant, void* buffer) const { return Call(variant, FC_GET_PARAMS, buffer); }
    int SetParams(int variant, const void* block) const
    {
        return Call(variant, FC_SET_PARAMS, const_cast<void*>(block));
    }
    int BeginRender(int variant, TransitionFrame* frame) const { return Call(variant, FC_BEGIN_RENDER, frame); }
    int RenderFrame(int variant, TransitionFrame* frame) const { return Call(variant, FC_RENDER_FRAME, frame); }
    int EndRender(int variant) const { return Call(variant, FC_END_RENDER, nullptr); }

    HMODULE GetModule() const { return module_; }
    const std::vector<std::string>& GetNames() const { return names_; }

private:
    int Call(int variant, int code, void* data) const { return entry_ ? entry_(variant, code, data) : 0; }

    HMODULE module_ = nullptr;
    FunctionControlFn entry_ = nullptr;
    std::vector<std::string> names_;
};

class CEffectEngineDriver : public CObject {
    DECLARE_DYNCREATE(CEffectEngineDriver)

public:
    CEffectEngineDriver();
    ~CEffectEngineDriver() override;
    CEffectEngineDriver(const CEffectEngineDriver&) = delete;
    CEffectEngineDriver& operator=(const CEffectEngineDriver&) = delete;

    // Loads every plug-in of the "Effect" folder beside the program (tests
    // name a folder of their own); the owner calls it once. A library that
    // does not load or lacks "_FunctionControl@12" is skipped, with its path
    // and the reason on stderr.
    void LoadEffectPlugins(const std::string& folder = "Effect");

    // Appends the names of every plug-in in load order, variants in order,
    // without "Text" (which can still be found by name).
    void GetTransitionNames(std::vector<std::string>& names) const;
    // The first engine, in load order, offering the name; variant gets the
    // name's index. The host's own cross-fade answers for the default name
    // when no plug-in offers it. Null for an unknown name.
    CEffectEngine* FindEngine(const std::string& name, int* variant);

    // By name; 0 for an unknown name.
    int HasSetup(const std::string& name);
    int GetParamSize(const std::string& name);
    int GetParams(const std::string& name, void* buffer);
    int RunSetup(const std::string& name, TransitionFrame* frame);
    // Loads a block (size bytes, as stored with a transition) as the
    // variant's current block; 0 without a block or for an unknown name. A
    // block shorter than the plug-in reports is handed over padded with
    // zeros to that size, so that the plug-in never reads past it.
    int SetParams(const std::string& name, const void* block, DWORD size);
    // Remembers the engine and variant for the two calls that follow a
    // nonzero result.
    int BeginRender(const std::string& name, TransitionFrame* frame);
    int RenderFrame(TransitionFrame* frame);
    int EndRender();

    // Drive and directory of the program, ending in a slash.
    const std::string& GetProgramFolder() const { return programFolder_; }

private:
    std::string programFolder_;
    std::vector<CEffectEngine*> engines_;
    CEffectEngine* renderEngine_ = nullptr;
    int renderVariant_ = 0;
    CEffectEngine dissolve_; // the host's own cross-fade
};

// The settings dialog of a variant for a transition record (Cancel keeps
// the plug-in's block as it was). The record gets the parent window and
// fetch callback; the dialog's frame gets total frames = length. Result 1
// (OK): the record takes the name and the edited block; 0: the plug-in gets
// its old block back. The caller sets up whatever the fetch callback reads.
int RunTransitionSetup(CEffectEngineDriver& driver, CEffectParam& record, LONG length, const std::string& name,
                       HWND parent, FrameFetchFn fetch);

// Decodes one DV frame for the settings preview into a plug-in's bitmap:
// straight into a 720 x lines bitmap, otherwise through a full-size picture
// shrunk from one field. The bitmap is left as it is when decoding fails.
void DecodePreviewFrame(const BYTE* dvFrame, LONG lines, MyBmp* bitmap);
