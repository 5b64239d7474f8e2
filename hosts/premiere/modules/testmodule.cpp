// One of the maker's effect and filter modules as the playback module sees
// it: an entry (xFilter or xEffect, by TEST_MODULE_ENTRY) that answers every
// selector with 0 and keeps the selectors it was called with, which the
// tests read through TestModuleCalls.
#include "platform/wintypes.h"

#include <vector>

namespace {

std::vector<LONG> g_calls;

} // namespace

extern "C" __attribute__((visibility("default"))) short TEST_MODULE_ENTRY(short selector, void*)
{
    g_calls.push_back(selector);
    return 0;
}

extern "C" __attribute__((visibility("default"))) const std::vector<LONG>* TestModuleCalls() { return &g_calls; }
