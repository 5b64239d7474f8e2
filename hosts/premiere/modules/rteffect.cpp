// A realtime effect plug-in of the playback module's "RT-Effects" folder:
// FunctionControl names its effects (code 1) and the host transition each
// stands for (code 4), from a table chosen by RT_EFFECT_TABLE.
#include <cstring>

namespace {

struct Effect {
    const char* name;
    const char* hostName;
};

#if RT_EFFECT_TABLE == 0
constexpr Effect kEffects[] = {{"A Dissolve", "Cross Dissolve"}, {"A Iris", "Iris Round"}};
#else
constexpr Effect kEffects[] = {{"B Dissolve", "Cross Dissolve"}};
#endif

} // namespace

extern "C" __attribute__((visibility("default"))) int FunctionControl(int index, int code, char* text)
{
    if (index < 0 || index >= int(sizeof kEffects / sizeof kEffects[0]) || (code != 1 && code != 4))
        return 0;
    std::strcpy(text, code == 1 ? kEffects[index].name : kEffects[index].hostName);
    return 1;
}
