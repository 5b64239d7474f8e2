/*
 * Turns Windows-style library names into a short list of allowed file paths and loads from these
 * through the dynamic loader. LoadLibrary and LibraryExists share candidate_paths, so both accept
 * and refuse the same names. A module handle is the loader's own handle in another type, which is
 * why symbol lookup, path queries and freeing can pass it straight to the dl functions. Symbol
 * lookups by name and by ordinal go through own_symbol, which drops matches that belong to a
 * dependency. Failures set the last error, and those of LoadLibrary also leave a text for the
 * calling thread.
 */
#include "platform/module.h"

#include "platform/fs.h"
#include "platform/lasterror.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// One text per thread, like the last error. A successful load does not clear it, so it has meaning
// only after a failure.
thread_local std::string last_load_failure;

// Returns null so that a failing path in LoadLibrary can record its reason and leave in one
// statement.
HMODULE load_failed(DWORD error, std::string why)
{
    last_load_failure = std::move(why);
    SetLastError(error);
    return nullptr;
}

std::string without_slash(std::string folder)
{
    // Stops at one character, so the root folder "/" stays what it is.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The folder our shared libraries live in: the one this library was loaded from.
std::string library_folder()
{
    // The function's own address serves as the code to look up, which leads to the file this code
    // was loaded from.
    const std::string path = LibraryFileOf(reinterpret_cast<const void*>(&library_folder));
    return path.substr(0, path.rfind('/'));
}

bool ends_with_nocase(const std::string& s, const char* suffix)
{
    std::size_t n = std::strlen(suffix);
    return s.size() >= n && strncasecmp(s.c_str() + s.size() - n, suffix, n) == 0;
}

std::string library_file_name(std::string name)
{
    if (ends_with_nocase(name, ".dll"))
        name.resize(name.size() - 4);
    // Checked after ".dll" is dropped, so "libx.so.dll" gives "libx.so". The test is
    // case-sensitive, and a name kept here also keeps its capitals.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
        return name;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "lib" + name + ".so";
}

// The places a name may be loaded from, most preferred first; empty when the
// name points anywhere else.
std::vector<std::string> candidate_paths(const char* name)
{
    std::string path = name;
    // On Linux a backslash is an ordinary character in a file name, so the path would not split at
    // it otherwise.
    std::replace(path.begin(), path.end(), '\\', '/');
    fs::path p(path);
    // Has to come before lexically_normal, which would fold "a/../b" into "b" and hide the "..".
    for (const auto& part : p) {
        if (part == "..")
            return {};
    }
    // Removes "." parts and doubled slashes, so "./Effect//slide.dll" counts as the two parts
    // "Effect" and "slide.dll" below.
    p = p.lexically_normal();
    if (!p.has_filename())
        return {};
    // Only the file name is mapped; a folder name keeps its case and has to match the one on disk.
    std::string file = library_file_name(p.filename().string());
    std::string program = without_slash(ProgramFolder());
    std::string libs = library_folder();
    if (program.empty())
        return {};

    // The folder has to be the program's, one directly below it, or that of the shared libraries.
    // The file name is the mapped one here too.
    if (p.is_absolute()) {
        std::string dir = p.parent_path().string();
        std::string parent = p.parent_path().parent_path().string();
        if (dir == program || parent == program || (!libs.empty() && dir == libs))
            return { dir + "/" + file };
        return {};
    }
    std::vector<fs::path> parts(p.begin(), p.end());
    if (parts.size() == 1) {
        // A bare name tries the program's folder first, so a library there wins over one of the
        // same name among the shared libraries.
        std::vector<std::string> out { program + "/" + file };
        if (!libs.empty() && libs != program)
            out.push_back(libs + "/" + file);
        return out;
    }
    // Two parts mean a folder beside the program and a file in it. Anything deeper is refused.
    if (parts.size() == 2)
        return { program + "/" + parts[0].string() + "/" + file };
    return {};
}

void* own_symbol(HMODULE module, const char* name)
{
    void* handle = reinterpret_cast<void*>(module);
    void* sym = dlsym(handle, name);
    if (!sym)
        return nullptr;
    // dlsym also searches the libraries this one depends on; Windows finds
    // only the module's own exports, and the plug-in host relies on that.
    link_map* own = nullptr;
    link_map* found = nullptr;
    Dl_info info {};
    // Compares the loader's record of the module with that of the file the symbol was found in. If
    // they differ, the symbol came from a dependency and counts as missing.
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0
        || !dladdr1(sym, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP))
        return nullptr;
    return own == found ? sym : nullptr;
}

// "_Name@12" and "_Name" give "Name"; anything else gives "".
std::string undecorated(const std::string& name)
{
    if (name.size() < 2 || name[0] != '_')
        return {};
    std::string plain = name.substr(1);
    // The suffix goes only if digits alone follow the last "@": "_Name@12" gives "Name", but
    // "_Name@" gives "Name@" and "_Name@1x" gives "Name@1x".
    std::size_t at = plain.rfind('@');
    if (at != std::string::npos && at + 1 < plain.size()
        && std::all_of(plain.begin() + static_cast<long>(at) + 1, plain.end(),
                       [](unsigned char c) { return std::isdigit(c); }))
        plain.resize(at);
    return plain;
}

// The shared end of both GetProcAddress forms, so a missing symbol sets the same error in each.
FARPROC as_proc(void* sym)
{
    if (!sym) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

} // namespace

bool LibraryExists(const char* name)
{
    std::vector<std::string> paths = name && *name ? candidate_paths(name) : std::vector<std::string>();
    // Asks for a regular file, as LoadLibrary does, so a folder of that name does not count.
    return std::any_of(paths.begin(), paths.end(), [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    });
}

HMODULE LoadLibrary(const char* name)
{
    std::vector<std::string> paths = name && *name ? candidate_paths(name) : std::vector<std::string>();
    if (paths.empty())
        return load_failed(ERROR_ACCESS_DENIED, "not a library name in the program's folders");
    // The first path that holds a regular file decides. If that file fails to load, the next path
    // is not tried, and the caller learns the reason for this one.
    for (const std::string& path : paths) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL
        // keeps the library's symbols out of the lookups of libraries loaded later.
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return reinterpret_cast<HMODULE>(handle);
        // Read once into a variable, since dlerror clears its message when it is called.
        const char* why = dlerror();
        return load_failed(ERROR_MOD_NOT_FOUND, why ? why : "the loader refused it");
    }
    return load_failed(ERROR_MOD_NOT_FOUND, "no such library");
}

std::string LoadLibraryFailure() { return last_load_failure; }

BOOL FreeLibrary(HMODULE module)
{
    // dlclose counts down the loads of the library, so each successful LoadLibrary needs its own
    // call.
    if (!module || dlclose(reinterpret_cast<void*>(module)) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (!module || !name) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The name as given comes first, so a library that really exports the decorated form is found
    // by it.
    void* sym = own_symbol(module, name);
    if (!sym) {
        std::string plain = undecorated(name);
        if (!plain.empty())
            sym = own_symbol(module, plain.c_str());
    }
    return as_proc(sym);
}

FARPROC GetProcAddress(HMODULE module, WORD ordinal)
{
    if (!module) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto* table = static_cast<const KovaOrdinalEntry*>(own_symbol(module, "KovaOrdinalTable"));
    // Ordinal 0 marks the end of the table and so cannot be looked up; asking for it ends as not
    // found.
    for (; ordinal != 0 && table && table->ordinal != 0; ++table) {
        if (table->ordinal == ordinal)
            return as_proc(reinterpret_cast<void*>(table->proc));
    }
    return as_proc(nullptr);
}

std::string LibraryFileOf(const void* code)
{
    Dl_info info {};
    if (!dladdr(code, &info) || !info.dli_fname)
        return {};
    return info.dli_fname;
}

DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size)
{
    std::string path;
    if (!module) {
        std::error_code ec;
        // With the error code the call does not throw; a failure leaves the path empty and is
        // reported below.
        path = fs::read_symlink("/proc/self/exe", ec).string();
    } else {
        link_map* map = nullptr;
        if (dlinfo(reinterpret_cast<void*>(module), RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
            path = map->l_name;
    }
    if (path.empty()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // An equal length is already too long because the terminator needs a byte: a buffer of 8 takes
    // 7 characters and the terminator, and 8 is returned.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

std::vector<std::string> ListPluginLibraries(const std::string& folder)
{
    std::string name = folder;
    // Allows "Effect/" and "Effect\" for "Effect". Separators left after this are inside the name
    // or before it, and the name is refused.
    while (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.pop_back();
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        return {};
    std::string program = ProgramFolder();
    if (program.empty())
        return {};
    std::vector<std::string> out;
    std::error_code ec;
    // Given the error code, a missing folder yields an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(program + name, ec)) {
        std::string path = entry.path().string();
        if (entry.is_regular_file(ec) && path.size() > 3 && path.compare(path.size() - 3, 3, ".so") == 0)
            out.push_back(path);
    }
    // A directory is listed in no particular order, so sorting is what gives callers a stable one.
    std::sort(out.begin(), out.end());
    return out;
}
