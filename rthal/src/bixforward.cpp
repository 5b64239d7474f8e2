/*
 * Binds BIXAPI.DLL at run time and passes calls on to the functions found in it by name. Open
 * loads the library when none is held and fills one process-wide table of function pointers; the
 * other forwarders copy their pointer out of that table under the mutex and answer kBixNotBound
 * while it is empty, so Open has to come first. Close forwards, then frees the module and empties
 * the table, after which another Open binds afresh.
 */
#include "bixforward.h"

#include "platform/module.h"

#include <mutex>

namespace {

struct BixSlots {
    HMODULE module = nullptr;
    DWORD (*GetInformation)(int, DWORD*, void*) = nullptr;
    DWORD (*GetBoardInformation)(DWORD, DWORD, DWORD, DWORD) = nullptr;
    DWORD (*EnumBoard)(int, void*) = nullptr;
    DWORD (*GetVersion)(DWORD*, DWORD*) = nullptr;
    DWORD (*Open)(int, const char*, const char**) = nullptr;
    DWORD (*Close)(int) = nullptr;
};

std::mutex g_lock;
BixSlots g_bix;

template <class F>
void Resolve(F& slot, const char* name)
{
    slot = reinterpret_cast<F>(GetProcAddress(g_bix.module, name));
}

// Loads BIXAPI and resolves its functions in order; a missing name leaves
// its slot empty.
void Bind()
{
    // A failed load leaves module null, which is what Open tests, so the next Open tries to load
    // again.
    g_bix = {};
    g_bix.module = LoadLibrary("BIXAPI.DLL");
    if (!g_bix.module)
        return;
    Resolve(g_bix.GetInformation, "BIXGetInformation");
    Resolve(g_bix.GetBoardInformation, "BIXGetBoardInformation");
    Resolve(g_bix.EnumBoard, "BIXEnumBoard");
    Resolve(g_bix.GetVersion, "BIXGetVersion");
    Resolve(g_bix.Open, "BIXOpen");
    Resolve(g_bix.Close, "BIXClose");
}

// The slot as it is now; the forwarders take no lock around the call itself.
template <auto Member>
auto Slot()
{
    std::lock_guard hold(g_lock);
    return g_bix.*Member;
}

} // namespace

namespace bixforward {

DWORD Open(int reserved, const char* tag, const char** identity)
{
    {
        // The lock is confined to this block because Slot takes the same mutex, which is not
        // recursive.
        std::lock_guard hold(g_lock);
        if (!g_bix.module)
            Bind();
    }
    const auto fn = Slot<&BixSlots::Open>();
    return fn ? fn(reserved, tag, identity) : kBixNotBound;
}

DWORD GetInformation(int item, DWORD* size, void* buffer)
{
    const auto fn = Slot<&BixSlots::GetInformation>();
    return fn ? fn(item, size, buffer) : kBixNotBound;
}

DWORD GetBoardInformation(DWORD a, DWORD b, DWORD c, DWORD d)
{
    const auto fn = Slot<&BixSlots::GetBoardInformation>();
    return fn ? fn(a, b, c, d) : kBixNotBound;
}

DWORD EnumBoard(int op, void* record)
{
    const auto fn = Slot<&BixSlots::EnumBoard>();
    return fn ? fn(op, record) : kBixNotBound;
}

DWORD GetVersion(DWORD* version, DWORD* reserved)
{
    const auto fn = Slot<&BixSlots::GetVersion>();
    return fn ? fn(version, reserved) : kBixNotBound;
}

DWORD Close(int reserved)
{
    const auto fn = Slot<&BixSlots::Close>();
    if (!fn)
        return kBixNotBound;
    // The forwarded close has to run before FreeLibrary, while the code behind fn is still mapped.
    const DWORD status = fn(reserved);
    std::lock_guard hold(g_lock);
    if (g_bix.module)
        FreeLibrary(g_bix.module);
    g_bix = {};
    return status;
}

} // namespace bixforward
