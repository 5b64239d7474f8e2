// A transition-style plug-in: one plain entry and an ordinal table.
#include "platform/module.h"

extern "C" int FunctionControl(int variant, int code, void*) { return code * 100 + variant; }

extern "C" int OrdinalSeven() { return 7; }

extern "C" const KovaOrdinalEntry KovaOrdinalTable[] = {
    { 1, reinterpret_cast<FARPROC>(&FunctionControl) },
    { 7, reinterpret_cast<FARPROC>(&OrdinalSeven) },
    { 0, nullptr },
};
