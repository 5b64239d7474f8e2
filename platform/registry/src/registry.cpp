/*
 * Implements the Win32-style registry calls on top of a text file that is parsed anew for each
 * operation. A handle is looked up in a process-wide table and yields a root, a path and access
 * rights, not a pointer into a tree. Reads go through KeyToRead, which loads a private tree and
 * finds the key in it. Changes go through ChangeKey and ChangeTree, which parse, modify and format
 * the tree inside one EditSettingsFile call, so that no change is based on stale content. The
 * table's mutex is held only for the lookup, not while the file is used.
 */
#include "platform/registry.h"

#include "platform/paths.h"
#include "platform/settingsfile.h"
#include "regtree.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

namespace {

// Limit in bytes, checked when a value is set; a longer name gives ERROR_INVALID_PARAMETER.
constexpr std::size_t kMaxValueName = 16383;

// What a handle stands for: a key by its path, so that a handle stays valid
// while other processes rewrite the file.
struct OpenKey {
    int root = 0;
    std::vector<std::string> path;
    REGSAM access = 0;
};

// Guards g_handles and g_nextHandle, which any thread may reach through the registry calls.
std::mutex g_handlesMutex;
std::map<std::uintptr_t, OpenKey> g_handles;
// Numbering starts at 1, so a null HKEY is not found in the table and gives ERROR_INVALID_HANDLE.
std::uintptr_t g_nextHandle = 1;

// Turns a handle into a copy of its OpenKey, so the caller can go on without the lock even if
// another thread closes the handle meanwhile.
DWORD Resolve(HKEY key, OpenKey& out)
{
    auto value = reinterpret_cast<std::uintptr_t>(key);
    // Predefined roots are not in the table. Their offset from 0x80000000 is the index into the
    // tree's roots, so HKEY_LOCAL_MACHINE, 0x80000002, gives root 2 with an empty path and all
    // rights.
    if (value >= 0x80000000u && value < 0x80000000u + kRegistryRootCount) {
        out = OpenKey{static_cast<int>(value - 0x80000000u), {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    std::lock_guard<std::mutex> guard(g_handlesMutex);
    auto it = g_handles.find(value);
    if (it == g_handles.end())
        return ERROR_INVALID_HANDLE;
    out = it->second;
    return ERROR_SUCCESS;
}

HKEY NewHandle(OpenKey key)
{
    std::lock_guard<std::mutex> guard(g_handlesMutex);
    std::uintptr_t value = g_nextHandle++;
    g_handles.emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
}

// Splits "A\B\C" into its names; empty or null gives no names. A trailing
// backslash is allowed; empty or invalid names are not.
bool SplitPath(const char* subKey, std::vector<std::string>& parts)
{
    parts.clear();
    if (!subKey)
        return true;
    std::string_view rest(subKey);
    while (!rest.empty()) {
        std::size_t sep = rest.find('\\');
        std::string_view part = rest.substr(0, sep);
        // "A\B\" gives A and B, because nothing is left after the last separator. "A\\B" with two
        // separators and "\A" both yield an empty part and are refused. On failure parts may
        // already hold the names before the bad one.
        if (!IsValidKeyName(part))
            return false;
        parts.emplace_back(part);
        rest.remove_prefix(sep == std::string_view::npos ? rest.size() : sep + 1);
    }
    return true;
}

// Expects a freshly built tree. If there is no file yet, the tree keeps just its empty roots and
// the call succeeds, so a first run sees an empty registry.
DWORD LoadTree(RegTree& tree)
{
    std::string path = RegistryFilePath();
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    SettingsFileContent content;
    DWORD error = ReadSettingsFile(path, content);
    if (error != ERROR_SUCCESS) {
        ReportSettingsFileProblem(path, "cannot be read");
        return error;
    }
    std::string problem;
    if (content.exists && !ParseRegistry(content.bytes, tree, problem)) {
        ReportSettingsFileProblem(path, "is damaged (" + problem + "); it is kept as it is and not used");
        return ERROR_BADDB;
    }
    return ERROR_SUCCESS;
}

// Runs change on the tree as it is in the file now, under the file's lock,
// and writes the tree back when change reports a modification.
DWORD ChangeTree(const std::function<DWORD(RegTree&, bool& changed)>& change)
{
    std::string path = RegistryFilePath();
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    return EditSettingsFile(path, [&](const SettingsFileContent& content, SettingsEdit& edit) {
        RegTree tree;
        std::string problem;
        // The parse is repeated on the content handed over by EditSettingsFile; a tree loaded
        // earlier could lack changes made by another process. Returning here without setting write
        // leaves a damaged file untouched.
        if (content.exists && !ParseRegistry(content.bytes, tree, problem)) {
            ReportSettingsFileProblem(path, "is damaged (" + problem + "); it is kept as it is and not used");
            edit.result = ERROR_BADDB;
            return;
        }
        bool changed = false;
        edit.result = change(tree, changed);
        // An error from change discards the modified tree, so a callback may fail halfway without
        // a partial change reaching the file.
        if (edit.result == ERROR_SUCCESS && changed) {
            edit.write = true;
            edit.text = FormatRegistry(tree);
        }
    });
}

// Looks up the key a handle stands for in tree: ERROR_KEY_DELETED when
// another caller removed it.
DWORD KeyOf(RegTree& tree, const OpenKey& open, RegKey*& key)
{
    // The pointer leads into tree and is good only while tree lives and the lists on the way to
    // the key are not altered. An empty path finds the root itself.
    key = tree.Find(open.root, open.path);
    return key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Resolves a handle that must have been opened with right (0: any).
DWORD ResolveWith(HKEY handle, REGSAM right, OpenKey& open)
{
    if (DWORD e = Resolve(handle, open))
        return e;
    // Callers pass a single right. A handle opened with KEY_READ, 0x20019, has no bit in common
    // with KEY_SET_VALUE, 0x0002, and so gets ERROR_ACCESS_DENIED.
    return (right && !(open.access & right)) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// Reads the tree and finds the key of a handle opened with the right.
DWORD KeyToRead(HKEY handle, REGSAM right, RegTree& tree, RegKey*& key)
{
    OpenKey open;
    if (DWORD e = ResolveWith(handle, right, open))
        return e;
    if (DWORD e = LoadTree(tree))
        return e;
    return KeyOf(tree, open, key);
}

// Runs change on the key of an open handle as the file has it now.
DWORD ChangeKey(const OpenKey& open, const std::function<DWORD(RegKey&, bool& changed)>& change)
{
    return ChangeTree([&](RegTree& tree, bool& changed) {
        RegKey* at;
        if (DWORD e = KeyOf(tree, open, at))
            return e;
        return change(*at, changed);
    });
}

// What opening subKey below key starts from: the base key and the names
// below it; *result is cleared.
DWORD StartOpen(HKEY key, const char* subKey, HKEY* result, OpenKey& base, std::vector<std::string>& parts)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (DWORD e = Resolve(key, base))
        return e;
    return SplitPath(subKey, parts) ? ERROR_SUCCESS : ERROR_BADKEY;
}

// Copies a name with its NUL into a buffer of *size bytes.
DWORD CopyName(const std::string& name, char* buf, DWORD* size)
{
    // The NUL counts towards the space needed but not towards the size reported: "Fuzz" needs 5
    // bytes and reports 4.
    if (*size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(buf, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Copies value data as RegQueryValueEx does.
DWORD CopyData(const RegValue& value, DWORD* type, BYTE* data, DWORD* size)
{
    if (type)
        *type = value.type;
    if (!size)
        return ERROR_SUCCESS;
    auto needed = static_cast<DWORD>(value.data.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // An empty value may have a null data() pointer, which must not be passed to memcpy.
    if (data && needed)
        std::memcpy(data, value.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

} // namespace

// Built anew on each call, so a changed KovaWinDir() takes effect at once. An empty result means
// there is no folder, which callers turn into ERROR_PATH_NOT_FOUND.
std::string RegistryFilePath()
{
    std::string dir = KovaWinDir();
    return dir.empty() ? std::string() : dir + "/registry.dat";
}

LSTATUS RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                       REGSAM access, const void* security, HKEY* result, DWORD* disposition)
{
    OpenKey base;
    std::vector<std::string> parts;
    if (DWORD e = StartOpen(key, subKey, result, base, parts))
        return e;
    bool created = false;
    DWORD error = ChangeKey(base, [&](RegKey& start, bool& changed) {
        RegKey* at = &start;
        // Walks down one name at a time, adding what is missing. Adding a subkey can move its
        // siblings but not the key at, which lives in the list one level up.
        for (const std::string& part : parts) {
            RegKey* next = at->FindSubkey(part);
            if (!next) {
                // The right to create is needed only when a name is missing, so an existing key
                // can be opened this way without it. The first missing name decides, before
                // anything was added.
                if (!(base.access & KEY_CREATE_SUB_KEY))
                    return ERROR_ACCESS_DENIED;
                next = &at->AddSubkey(part);
                created = true;
            }
            at = next;
        }
        // When the whole path exists, nothing is marked as changed and the file is not rewritten.
        changed = created;
        return ERROR_SUCCESS;
    });
    if (error != ERROR_SUCCESS)
        return static_cast<LSTATUS>(error);
    // The handle is made only after the change has succeeded, so a failed write leaves no entry in
    // the table. An empty subKey gives a second handle to base.
    OpenKey opened{base.root, base.path, access};
    opened.path.insert(opened.path.end(), parts.begin(), parts.end());
    *result = NewHandle(std::move(opened));
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result)
{
    OpenKey base;
    std::vector<std::string> parts;
    if (DWORD e = StartOpen(key, subKey, result, base, parts))
        return e;
    RegTree tree;
    if (DWORD e = LoadTree(tree))
        return e;
    RegKey* at;
    // A base key that has been removed gives ERROR_KEY_DELETED, while a missing name below it
    // gives ERROR_FILE_NOT_FOUND.
    if (DWORD e = KeyOf(tree, base, at))
        return e;
    OpenKey opened{base.root, base.path, access};
    for (const std::string& part : parts) {
        at = at->FindSubkey(part);
        if (!at)
            return ERROR_FILE_NOT_FOUND;
        // Takes the spelling stored in the tree, not the caller's; either would be found again, as
        // lookups ignore ASCII case.
        opened.path.push_back(at->name);
    }
    *result = NewHandle(std::move(opened));
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    auto value = reinterpret_cast<std::uintptr_t>(key);
    if (value >= 0x80000000u && value < 0x80000000u + kRegistryRootCount)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(g_handlesMutex);
    // The entry is gone after the first close, so closing the same handle twice gives
    // ERROR_INVALID_HANDLE.
    return g_handles.erase(value) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    RegTree tree;
    RegKey* at;
    if (DWORD e = KeyToRead(key, KEY_QUERY_VALUE, tree, at))
        return e;
    const RegValue* value = at->FindValue(name ? name : "");
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    return CopyData(*value, type, data, size);
}

LSTATUS RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    std::string valueName = name ? name : "";
    if (valueName.size() > kMaxValueName)
        return ERROR_INVALID_PARAMETER;
    OpenKey open;
    if (DWORD e = ResolveWith(key, KEY_SET_VALUE, open))
        return e;
    // The data is copied before the edit starts, and an empty value may come with a null data
    // pointer.
    std::vector<BYTE> bytes(data, data + size);
    return static_cast<LSTATUS>(ChangeKey(open, [&](RegKey& at, bool& changed) {
        RegValue* value = at.FindValue(valueName);
        if (!value) {
            // Appending keeps the values in the order they were first set, which is the order
            // RegEnumValue reports.
            at.values.push_back(RegValue{valueName, type, bytes});
            changed = true;
        } else if (value->type != type || value->data != bytes) {
            value->type = type;
            value->data = bytes;
            changed = true;
        }
        return ERROR_SUCCESS;
    }));
}

LSTATUS RegDeleteValue(HKEY key, const char* name)
{
    OpenKey open;
    if (DWORD e = ResolveWith(key, KEY_SET_VALUE, open))
        return e;
    std::string valueName = name ? name : "";
    return static_cast<LSTATUS>(ChangeKey(open, [&](RegKey& at, bool& changed) {
        if (!at.FindValue(valueName))
            return ERROR_FILE_NOT_FOUND;
        at.RemoveValue(valueName);
        changed = true;
        return ERROR_SUCCESS;
    }));
}

LSTATUS RegDeleteKey(HKEY key, const char* subKey)
{
    OpenKey open;
    if (DWORD e = Resolve(key, open))
        return e;
    std::vector<std::string> parts;
    if (!SplitPath(subKey, parts))
        return ERROR_BADKEY;
    // Without a name there is no parent to remove from, so a handle cannot be used to delete its
    // own key or a root.
    if (parts.empty())
        return ERROR_INVALID_PARAMETER;
    return static_cast<LSTATUS>(ChangeKey(open, [&](RegKey& start, bool& changed) {
        RegKey* parent = &start;
        // Stops at the parent of the last name: for "A\B\C" it steps through A and B, and C is
        // then looked up as the key to delete.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            parent = parent->FindSubkey(parts[i]);
            if (!parent)
                return ERROR_FILE_NOT_FOUND;
        }
        RegKey* doomed = parent->FindSubkey(parts.back());
        if (!doomed)
            return ERROR_FILE_NOT_FOUND;
        if (!doomed->subkeys.empty())
            return ERROR_ACCESS_DENIED;
        // The key's values go with it. Handles still open on that path then get ERROR_KEY_DELETED,
        // unless a key is created there again.
        parent->RemoveSubkey(parts.back());
        changed = true;
        return ERROR_SUCCESS;
    }));
}

// Each call loads the tree again and index refers to its state at that moment, so deleting subkeys
// while counting upwards skips entries.
LSTATUS RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, char* keyClass,
                     DWORD* classSize, void* lastWriteTime)
{
    if (!name || !nameSize || keyClass || classSize || lastWriteTime)
        return ERROR_INVALID_PARAMETER;
    RegTree tree;
    RegKey* at;
    if (DWORD e = KeyToRead(key, KEY_ENUMERATE_SUB_KEYS, tree, at))
        return e;
    if (index >= at->subkeys.size())
        return ERROR_NO_MORE_ITEMS;
    return CopyName(at->subkeys[index].name, name, nameSize);
}

LSTATUS RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                     BYTE* data, DWORD* dataSize)
{
    if (!name || !nameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    RegTree tree;
    RegKey* at;
    if (DWORD e = KeyToRead(key, KEY_QUERY_VALUE, tree, at))
        return e;
    if (index >= at->values.size())
        return ERROR_NO_MORE_ITEMS;
    const RegValue& value = at->values[index];
    DWORD nameResult = CopyName(value.name, name, nameSize);
    // Runs even when the name did not fit, so that one call reports both sizes; the name's error
    // takes precedence in the result.
    DWORD dataResult = CopyData(value, type, data, dataSize);
    return nameResult != ERROR_SUCCESS ? nameResult : dataResult;
}
