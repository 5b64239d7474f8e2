// The effect list: the plug-ins fxhost loads and the effects they offer.
#pragma once

#include "fxhost.h"

#include <string>

namespace fxhost {

struct Effect {
    std::string name;
    EffectCallback callback;
    std::int32_t id; // 1 + the effect's place in the list
};

// Null for an unknown (or null) name.
const Effect* FindEffect(const char* name);
// Null past the last.
const Effect* EffectAt(int index);

} // namespace fxhost
