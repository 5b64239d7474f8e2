// A minimal COM: class and interface identifiers, reference-counted
// interfaces, class factories, and in-process servers registered in our
// registry and loaded by name.
#pragma once

#include "platform/wintypes.h"

#include <atomic>

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(REFGUID a, REFGUID b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i])
            return false;
    }
    return true;
}
constexpr bool operator!=(REFGUID a, REFGUID b) { return !(a == b); }
// An order for maps: by fields in declaration order.
bool operator<(REFGUID a, REFGUID b);

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// COM result codes beside those of wintypes.h.
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT REGDB_E_READREGDB = static_cast<HRESULT>(0x80040150u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = static_cast<HRESULT>(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = static_cast<HRESULT>(0x800401F9u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// Length of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with its NUL.
constexpr int kGuidStringSize = 39;

// Writes the identifier in registry form, upper-case hex. Returns the
// characters written with the NUL (39), or 0 when cch is too small.
int StringFromGUID2(REFGUID guid, char* buf, int cch);
// Reads the registry form (either case of hex); CO_E_CLASSSTRING and *clsid
// untouched for anything else.
HRESULT CLSIDFromString(const char* text, CLSID* clsid);

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IClassFactory : IUnknown {
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) = 0;
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};

// Implements the IUnknown part of an interface: a reference count that is
// safe between threads (1 at creation, for the creator; the object deletes
// itself when the last reference goes) and QueryInterface through
// FindInterface.
template <class Interface> class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = FindInterface(riid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    // The interface pointer that answers riid, or null.
    virtual void* FindInterface(REFIID riid) = 0;

private:
    std::atomic<ULONG> refs_{1};
};

// An interface pointer released when its holder goes; &holder is the
// out-pointer of the call that fills it.
template <class T> struct ComHeld {
    T* p = nullptr;
    ComHeld() = default;
    ComHeld(const ComHeld&) = delete;
    ComHeld& operator=(const ComHeld&) = delete;
    ~ComHeld()
    {
        if (p)
            p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    // The pointer handed on with its reference.
    T* Take()
    {
        T* taken = p;
        p = nullptr;
        return taken;
    }
};

// A class factory: refuses aggregation with CLASS_E_NOAGGREGATION and keeps
// LockServer calls in the server's lock count (which its DllCanUnloadNow
// reads).
class ClassFactory : public ComObject<IClassFactory> {
public:
    explicit ClassFactory(std::atomic<LONG>& serverLocks) : locks_(serverLocks) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) final;
    HRESULT LockServer(BOOL lock) override;

protected:
    // Makes a new object and asks it for riid; *object is null on entry.
    virtual HRESULT CreateObject(REFIID riid, void** object) = 0;
    void* FindInterface(REFIID riid) override;

private:
    std::atomic<LONG>& locks_;
};

// The entry every in-process server exports.
using DllGetClassObjectFn = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);

// Registers clsid under HKEY_CLASSES_ROOT\CLSID\{clsid}: the key's default
// value is description, its subkey InprocServer32's default value is the
// library (a name or full path as LoadLibrary takes it).
// S_OK, or SELFREG_E_CLASS when a key or value cannot be written.
HRESULT RegisterInprocServer(REFCLSID clsid, const char* description, const char* library);
// Deletes InprocServer32 and then the class key; S_OK, or SELFREG_E_CLASS
// when either deletion fails.
HRESULT UnregisterInprocServer(REFCLSID clsid);

// Finds the registered library of clsid, loads it (only from our own
// folders) and asks its DllGetClassObject for riid. The library stays loaded.
// REGDB_E_CLASSNOTREG when the class is not registered, REGDB_E_READREGDB
// when the registry cannot be read, CO_E_DLLNOTFOUND when the library does
// not load, CO_E_ERRORINDLL when it has no DllGetClassObject.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object);
// CoGetClassObject for the class factory, then its CreateInstance.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
