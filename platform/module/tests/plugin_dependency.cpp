// Exports the names a plug-in would, to show that they are not found through
// a library that merely depends on it.
#include "platform/module.h"

extern "C" int FunctionControl(int, int, void*) { return -1; }
extern "C" int DependencyUser() { return 1; }

extern "C" const KovaOrdinalEntry KovaOrdinalTable[] = {
    { 1, reinterpret_cast<FARPROC>(&FunctionControl) },
    { 0, nullptr },
};
