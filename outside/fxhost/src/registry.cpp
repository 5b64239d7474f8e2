// The plug-ins are loaded by name, the basic library first so that the list
// begins with its Cut, from the program's folder or our shared-library
// folder, when the list is first needed; they stay loaded until fxhost goes.
// An effect is known by its name (selector 1); the filter services pass the
// other selectors through.
#include "registry.h"

#include "platform/module.h"

#include <cstring>
#include <vector>

namespace fxhost {
namespace {

// Builds the list of effects once and answers questions about them by name or by index. The
// exported services look an effect up through FindEffect or EffectAt and hand the request to its
// callback, giving null or 0 when there is none. The list does not change after it is built, so
// pointers into it hold as long as the registry does.
constexpr const char* kPlugins[] = {"effect.dll", "glimfx.dll"};

class Registry {
public:
    Registry()
    {
        // A plug-in that is missing or has no entry point is skipped, and the others still load.
        // Ids follow the resulting list, so they depend on which plug-ins were found.
        for (const char* file : kPlugins) {
            HMODULE module = LoadLibrary(file);
            if (!module)
                continue;
            auto entry = reinterpret_cast<EffectsEntry>(GetProcAddress(module, "Effects"));
            if (!entry) {
                FreeLibrary(module);
                continue;
            }
            modules_.push_back(module);
            // The plug-in does not tell its count: the first index without a callback or a name
            // ends its list.
            for (unsigned index = 0;; ++index) {
                EffectCallback callback = entry(index);
                char* name = nullptr;
                if (!callback || !callback(kEffName, &name) || !name)
                    break;
                // The name is copied into the entry. Ids start at 1, which leaves 0 to mean no
                // effect.
                effects_.push_back({name, callback, static_cast<std::int32_t>(effects_.size() + 1)});
            }
        }
    }
    ~Registry()
    {
        for (HMODULE module : modules_)
            FreeLibrary(module);
    }

    const std::vector<Effect>& effects() const { return effects_; }

private:
    std::vector<HMODULE> modules_;
    std::vector<Effect> effects_;
};

// Built on the first lookup, so a null name, which FindEffect turns away earlier, loads nothing.
const Registry& TheRegistry()
{
    static const Registry registry;
    return registry;
}

} // namespace

const Effect* FindEffect(const char* name)
{
    if (!name)
        return nullptr;
    // If two plug-ins offer the same name, the one loaded first is found.
    for (const Effect& effect : TheRegistry().effects()) {
        if (effect.name == name)
            return &effect;
    }
    return nullptr;
}

const Effect* EffectAt(int index)
{
    const std::vector<Effect>& effects = TheRegistry().effects();
    return index >= 0 && static_cast<std::size_t>(index) < effects.size() ? &effects[index] : nullptr;
}

} // namespace fxhost

using fxhost::EffectAt;
using fxhost::FindEffect;

extern "C" {

const char* EffGetTitle(int index)
{
    const fxhost::Effect* effect = EffectAt(index);
    return effect ? effect->name.c_str() : nullptr;
}

BOOL EffSetupQuery(const char* name)
{
    const fxhost::Effect* effect = FindEffect(name);
    return effect && effect->callback(kEffHasSetup, nullptr) ? TRUE : FALSE;
}

const char* EffGetDescription(const char* name)
{
    const fxhost::Effect* effect = FindEffect(name);
    // Stays null if the callback reports success without setting it, and the caller then gets
    // null.
    char* text = nullptr;
    return effect && effect->callback(kEffDescription, &text) ? text : nullptr;
}

DWORD EffGetParamSize(const char* name)
{
    const fxhost::Effect* effect = FindEffect(name);
    const int size = effect ? effect->callback(kEffParamSize, nullptr) : 0;
    // A negative answer would become a huge unsigned size, so it is reported as 0.
    return size > 0 ? static_cast<DWORD>(size) : 0;
}

BOOL EffGetParam(const char* name, void* block)
{
    const fxhost::Effect* effect = FindEffect(name);
    return effect && block && effect->callback(kEffGetParams, block) ? TRUE : FALSE;
}

BOOL EffSetParam(const char* name, void* block)
{
    const fxhost::Effect* effect = FindEffect(name);
    return effect && block && effect->callback(kEffSetParams, block) ? TRUE : FALSE;
}

int EffSetup(EffectContext* context)
{
    if (!context || context->size != kEffectContextSize)
        return 0;
    // Any other phase leaves the name null, which finds no effect and returns 0.
    const char* name = context->setupPhase == kEffPhaseIn    ? context->inEffectName
                       : context->setupPhase == kEffPhaseOut ? context->outEffectName
                                                             : nullptr;
    const fxhost::Effect* effect = FindEffect(name);
    return effect ? effect->callback(kEffSetup, context) : 0;
}

} // extern "C"
