/*
 * Turns class identifiers into registry text and back, and uses that text to find and load the
 * library that serves a class. Registration writes the keys that ServerLibrary later reads.
 * CoCreateInstance goes through CoGetClassObject, which looks up the library, loads it and calls
 * its DllGetClassObject; the factory it gets back then makes the object. ClassFactory supplies the
 * parts of such a factory that do not depend on the class.
 */
#include "platform/com.h"

#include "platform/module.h"
#include "platform/registry.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Reads exactly count hex digits at text[at].
bool ReadHex(const char* text, int at, int count, DWORD& value)
{
    // from_chars stops at the first character that is no hex digit, so "12G4" ends after two and
    // fails the end check. It skips no spaces and takes no 0x prefix.
    auto [end, error] = std::from_chars(text + at, text + at + count, value, 16);
    return error == std::errc() && end == text + at + count;
}

std::string ClassKeyPath(REFCLSID clsid)
{
    // Exactly the size StringFromGUID2 asks for, so its result needs no check.
    char text[kGuidStringSize];
    StringFromGUID2(clsid, text, kGuidStringSize);
    return std::string("CLSID\\") + text;
}

bool SetDefaultString(HKEY key, const char* text)
{
    // The stored size counts the NUL: "kovacore" is written as 9 bytes.
    return RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                         static_cast<DWORD>(std::char_traits<char>::length(text) + 1))
        == ERROR_SUCCESS;
}

// The InprocServer32 library of clsid, or the COM error that stands for why
// there is none.
HRESULT ServerLibrary(REFCLSID clsid, std::string& library)
{
    std::string path = ClassKeyPath(clsid) + "\\InprocServer32";
    HKEY key = nullptr;
    LSTATUS r = RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (r == ERROR_FILE_NOT_FOUND)
        return REGDB_E_CLASSNOTREG;
    if (r != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    DWORD type = 0, size = 0;
    // Asked twice: without a buffer for the size, then with one of that size for the data.
    r = RegQueryValueEx(key, nullptr, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (r == ERROR_SUCCESS)
        r = RegQueryValueEx(key, nullptr, nullptr, &type, data.data(), &size);
    // Closed before the result is examined, so no return below leaves the key open.
    RegCloseKey(key);
    if (r == ERROR_FILE_NOT_FOUND)
        return REGDB_E_CLASSNOTREG;
    if (r != ERROR_SUCCESS)
        return REGDB_E_READREGDB;
    library.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
    // The stored NUL must not become part of the name; without one the whole value is taken.
    std::size_t nul = library.find('\0');
    if (nul != std::string::npos)
        library.resize(nul);
    // A value of another type, or an empty one, counts as no registration.
    return type == REG_SZ && !library.empty() ? S_OK : REGDB_E_CLASSNOTREG;
}

} // namespace

bool operator<(REFGUID a, REFGUID b)
{
    // The tuple holds references into a and b, so nothing is copied. The first differing field
    // decides, and bytes of Data4 matter only when the three numbers are equal.
    auto fields = [](REFGUID g) {
        return std::tie(g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                        g.Data4[5], g.Data4[6], g.Data4[7]);
    };
    return fields(a) < fields(b);
}

int StringFromGUID2(REFGUID guid, char* buf, int cch)
{
    if (!buf || cch < kGuidStringSize)
        return 0;
    // Fixed widths keep leading zeros, so the length is the same for every identifier: 32 digits,
    // 4 hyphens and 2 braces make 38, and the NUL makes 39.
    std::snprintf(buf, static_cast<std::size_t>(cch), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return kGuidStringSize;
}

HRESULT CLSIDFromString(const char* text, CLSID* clsid)
{
    if (!text || !clsid)
        return E_INVALIDARG;
    // The length comes first: the fixed positions after it are then sure to lie inside the text.
    if (std::char_traits<char>::length(text) != kGuidStringSize - 1 || text[0] != '{' || text[9] != '-'
        || text[14] != '-' || text[19] != '-' || text[24] != '-' || text[37] != '}')
        return CO_E_CLASSSTRING;
    // Filled aside and copied out at the end, so a bad digit in a late group leaves *clsid as it
    // was.
    GUID g{};
    DWORD v;
    if (!ReadHex(text, 1, 8, v))
        return CO_E_CLASSSTRING;
    g.Data1 = v;
    if (!ReadHex(text, 10, 4, v))
        return CO_E_CLASSSTRING;
    g.Data2 = static_cast<WORD>(v);
    if (!ReadHex(text, 15, 4, v))
        return CO_E_CLASSSTRING;
    g.Data3 = static_cast<WORD>(v);
    // Where each byte's two digits start; the step from 22 to 25 passes the hyphen at 24.
    const int bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, bytePos[i], 2, v))
            return CO_E_CLASSSTRING;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    *clsid = g;
    return S_OK;
}

HRESULT ClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Refused before CreateObject, so derived factories never see an outer object.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return CreateObject(riid, object);
}

HRESULT ClassFactory::LockServer(BOOL lock)
{
    if (lock)
        locks_.fetch_add(1);
    else
        locks_.fetch_sub(1);
    return S_OK;
}

void* ClassFactory::FindInterface(REFIID riid)
{
    // One pointer serves both identifiers, since IClassFactory derives from IUnknown alone. The
    // cast fixes which type the void* stands for, as callers cast it back to that type.
    if (riid == IID_IUnknown || riid == IID_IClassFactory)
        return static_cast<IClassFactory*>(this);
    return nullptr;
}

HRESULT RegisterInprocServer(REFCLSID clsid, const char* description, const char* library)
{
    if (!description || !library)
        return E_INVALIDARG;
    std::string path = ClassKeyPath(clsid);
    HKEY classKey = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                       &classKey, nullptr)
        != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    bool ok = SetDefaultString(classKey, description);
    HKEY serverKey = nullptr;
    // Each step runs only if those before it succeeded; serverKey stays null when its key was not
    // opened, which the close below relies on.
    ok = ok
        && RegCreateKeyEx(classKey, "InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                          &serverKey, nullptr)
            == ERROR_SUCCESS;
    ok = ok && SetDefaultString(serverKey, library);
    if (serverKey)
        RegCloseKey(serverKey);
    RegCloseKey(classKey);
    return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterInprocServer(REFCLSID clsid)
{
    std::string path = ClassKeyPath(clsid);
    // The subkey goes first, as RegDeleteKey does not delete a key that still has subkeys. For a
    // class that is not registered this first deletion already fails.
    if (RegDeleteKey(HKEY_CLASSES_ROOT, (path + "\\InprocServer32").c_str()) != ERROR_SUCCESS)
        return SELFREG_E_CLASS;
    return RegDeleteKey(HKEY_CLASSES_ROOT, path.c_str()) == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Other context bits are ignored as long as this one is set.
    if (!(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    std::string library;
    if (HRESULT hr = ServerLibrary(clsid, library); FAILED(hr))
        return hr;
    HMODULE module = LoadLibrary(library.c_str());
    if (!module)
        return CO_E_DLLNOTFOUND;
    auto entry = reinterpret_cast<DllGetClassObjectFn>(GetProcAddress(module, "DllGetClassObject"));
    if (!entry) {
        // Gives back the load made above, as nothing from the library is handed out.
        FreeLibrary(module);
        return CO_E_ERRORINDLL;
    }
    // The module is not freed here even if the entry fails; on success the returned object's code
    // lives in it.
    return entry(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    void* factoryPointer = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, &factoryPointer);
    if (FAILED(hr))
        return hr;
    auto* factory = static_cast<IClassFactory*>(factoryPointer);
    hr = factory->CreateInstance(outer, riid, object);
    // The factory was needed for this one call; a created object holds its own reference.
    factory->Release();
    return hr;
}
