// An in-process server as the tests load it by its registration.
#include "testserver.h"

namespace {

// Counts the Counter objects now alive; the constructor and destructor keep it, whichever thread
// they run on.
std::atomic<LONG> g_objects{0};
std::atomic<LONG> g_locks{0};

class Counter : public ComObject<ITestCounter> {
public:
    Counter() { ++g_objects; }
    ~Counter() override { --g_objects; }
    LONG Add(LONG amount) override { return total_ += amount; }

protected:
    void* FindInterface(REFIID riid) override
    {
        if (riid == IID_IUnknown || riid == IID_ITestCounter)
            return static_cast<ITestCounter*>(this);
        return nullptr;
    }

private:
    LONG total_ = 0;
};

class CounterFactory : public ClassFactory {
public:
    // All factories share one lock count, so it outlives the factory that changed it.
    CounterFactory() : ClassFactory(g_locks) {}

protected:
    HRESULT CreateObject(REFIID riid, void** object) override
    {
        auto* counter = new Counter;
        // A new counter starts with one reference. If the query succeeds the count goes to 2, and
        // the Release leaves 1 for the caller; if it fails, the Release takes it to 0 and deletes
        // the counter.
        HRESULT hr = counter->QueryInterface(riid, object);
        counter->Release();
        return hr;
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_TestCounter)
        return E_FAIL;
    auto* factory = new CounterFactory;
    HRESULT hr = factory->QueryInterface(riid, object);
    // As in CreateObject: drops the creator's reference, so a refused riid leaves no factory
    // behind.
    factory->Release();
    return hr;
}

// C linkage keeps the name unmangled, so the tests can look it up as written.
extern "C" LONG TestServerLiveObjects() { return g_objects.load(); }
extern "C" LONG TestServerLocks() { return g_locks.load(); }
