/*
 * Serves the Windows private-profile calls from UTF-8 text files. A read loads the whole file anew
 * through LoadProfile, looks the value up in an IniFile and copies out the value or the caller's
 * default; the last error tells why a file gave nothing. A write parses, edits and compares inside
 * EditSettingsFile, so the text it changes is the text it replaces. Both sides share ProfilePath
 * for the file's place, Name for trimming names and CheckContent for refusing other encodings.
 */
#include "platform/profile.h"

#include "inifile.h"
#include "platform/lasterror.h"
#include "platform/paths.h"
#include "platform/settingsfile.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The file as text, or the reason it cannot be used (last-error code).
struct LoadedProfile {
    // ini is set only when error is ERROR_SUCCESS. A missing file is no error at this stage:
    // exists is false and ini is built from the empty content.
    DWORD error = ERROR_SUCCESS;
    bool exists = false;
    std::optional<IniFile> ini;
};

// Runs before an IniFile is built, for reads and writes alike, so bytes in another encoding are
// neither looked up nor saved back. A missing file passes.
DWORD CheckContent(const std::string& path, const SettingsFileContent& content)
{
    if (content.exists && !IsValidUtf8Text(content.bytes)) {
        ReportSettingsFileProblem(path, "is not UTF-8 text; it is not used and not rewritten");
        return ERROR_INVALID_DATA;
    }
    return ERROR_SUCCESS;
}

LoadedProfile LoadProfile(const char* fileName)
{
    LoadedProfile loaded;
    std::string path = ProfilePath(fileName);
    if (path.empty()) {
        loaded.error = ERROR_PATH_NOT_FOUND;
        return loaded;
    }
    SettingsFileContent content;
    loaded.error = ReadSettingsFile(path, content);
    if (loaded.error == ERROR_SUCCESS)
        loaded.error = CheckContent(path, content);
    if (loaded.error != ERROR_SUCCESS)
        return loaded;
    loaded.exists = content.exists;
    loaded.ini.emplace(content.bytes);
    return loaded;
}

std::string_view StripQuotes(std::string_view value)
{
    // The size test keeps a lone quote whole, since there front and back are the same character.
    // One matching pair goes: 'x' gives x, while "x' stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Copies one string, cut to the buffer as Windows does.
DWORD CopyString(std::string_view s, char* buf, DWORD nSize)
{
    // Without room for the terminator nothing may be written, and nSize - 1 below would wrap round
    // to a huge count.
    if (nSize == 0)
        return 0;
    std::size_t n = std::min<std::size_t>(s.size(), nSize - 1);
    if (n)
        std::memcpy(buf, s.data(), n);
    buf[n] = '\0';
    return static_cast<DWORD>(n);
}

// Copies a list of names, each NUL-terminated, the list ended by a second NUL.
DWORD CopyList(const std::vector<std::string>& names, char* buf, DWORD nSize)
{
    if (nSize == 0)
        return 0;
    std::string list;
    for (const std::string& name : names) {
        list += name;
        list += '\0';
    }
    // Names of 13 and 18 characters make 14 + 19 = 33 bytes, so 34 is the smallest buffer that
    // takes them whole. The count returned includes each name's NUL but not the closing one.
    if (list.size() + 1 <= nSize) {
        std::memcpy(buf, list.data(), list.size());
        buf[list.size()] = '\0';
        // An empty list also ends in two NULs where they fit, so a caller walking the names stops
        // at once.
        if (list.empty() && nSize >= 2)
            buf[1] = '\0';
        return static_cast<DWORD>(list.size());
    }
    if (nSize < 2) {
        buf[0] = '\0';
        return 0;
    }
    // The last two bytes are kept for the terminators: with nSize 33 the 33-byte list above is cut
    // to 31 bytes, and 31 is returned.
    std::memcpy(buf, list.data(), nSize - 2);
    buf[nSize - 2] = '\0';
    buf[nSize - 1] = '\0';
    return nSize - 2;
}

std::string_view Name(const char* s) { return TrimBlanks(s); }

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Names and values that would read back as other lines, sections or keys.
bool WouldBreakStructure(const char* section, const char* key, const char* value)
{
    // section must not be null here. Trimming as the lookups do makes a name of blanks count as
    // empty.
    std::string_view s = Name(section);
    if (s.empty() || HasLineBreak(s) || s.find(']') != std::string_view::npos)
        return true;
    if (key) {
        std::string_view k = Name(key);
        if (k.empty() || HasLineBreak(k) || k.find('=') != std::string_view::npos || k.front() == '['
            || k.front() == ';')
            return true;
    }
    return value && HasLineBreak(value);
}

} // namespace

// A name with a slash is a path as it stands; a bare name goes into the KovaWinDir folder. An
// empty result means no usable path, which callers report as ERROR_PATH_NOT_FOUND.
std::string ProfilePath(const char* fileName)
{
    if (!fileName || !*fileName)
        return {};
    std::string name = fileName;
    if (name.find('/') != std::string::npos)
        return name;
    std::string dir = KovaWinDir();
    return dir.empty() ? std::string() : dir + "/" + name;
}

DWORD GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                              char* buf, DWORD nSize, const char* fileName)
{
    if (!buf)
        return 0;
    std::string_view fallback = defaultValue ? defaultValue : "";
    // Trailing blanks of the default are dropped and leading ones kept; npos means it is empty or
    // all blanks.
    std::size_t end = fallback.find_last_not_of(" \t");
    fallback = end == std::string_view::npos ? std::string_view() : fallback.substr(0, end + 1);

    LoadedProfile profile = LoadProfile(fileName);
    DWORD error = profile.error;
    if (error == ERROR_SUCCESS && !profile.exists)
        error = ERROR_FILE_NOT_FOUND;
    const IniFile* ini = profile.ini ? &*profile.ini : nullptr;

    DWORD copied;
    if (!section) {
        copied = CopyList(ini ? ini->SectionNames() : std::vector<std::string>{}, buf, nSize);
    } else if (!key) {
        // A section without keys gives the default as a plain string with one NUL, not as a list.
        std::vector<std::string> keys = ini ? ini->KeyNames(Name(section)) : std::vector<std::string>{};
        copied = keys.empty() ? CopyString(fallback, buf, nSize) : CopyList(keys, buf, nSize);
    } else {
        // The optional owns the text that StripQuotes only views, so it must live until the copy
        // is done.
        std::optional<std::string> value = ini ? ini->Find(Name(section), Name(key)) : std::nullopt;
        copied = value ? CopyString(StripQuotes(*value), buf, nSize) : CopyString(fallback, buf, nSize);
    }
    SetLastError(error);
    return copied;
}

UINT GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* fileName)
{
    // Returns before the file is read and leaves the last error as it was.
    if (!section || !key)
        return static_cast<UINT>(defaultValue);
    LoadedProfile profile = LoadProfile(fileName);
    std::optional<std::string> raw = profile.ini ? profile.ini->Find(Name(section), Name(key)) : std::nullopt;
    SetLastError(profile.error == ERROR_SUCCESS && !profile.exists ? ERROR_FILE_NOT_FOUND : profile.error);
    std::string_view value = raw ? StripQuotes(*raw) : std::string_view();
    // Only an absent or empty value gives the default; text without leading digits, such as abc,
    // gives 0.
    if (value.empty())
        return static_cast<UINT>(defaultValue);
    value = TrimBlanks(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '-' || value.front() == '+')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    // Unsigned arithmetic wraps: 4294967297 gives 1, and -3 gives 4294967293, which is -3 again as
    // an int.
    UINT result = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            break;
        result = result * 10u + static_cast<UINT>(c - '0');
    }
    return negative ? 0u - result : result;
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* fileName)
{
    if (!section) {
        // (null, null, null) asks Windows to flush its cache; nothing is cached here.
        if (!key && !value && fileName) {
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Checked before the file is locked, so refused input touches nothing on disk.
    if (WouldBreakStructure(section, key, value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = ProfilePath(fileName);
    if (path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // The edit runs under the file's lock on freshly read content; a null key deletes the section,
    // a null value only the key.
    DWORD error = EditSettingsFile(path, [&](const SettingsFileContent& content, SettingsEdit& change) {
        change.result = CheckContent(path, content);
        if (change.result != ERROR_SUCCESS)
            return;
        IniFile ini(content.bytes);
        if (!key)
            ini.DeleteSection(Name(section));
        else if (!value)
            ini.DeleteKey(Name(section), Name(key));
        else
            ini.Set(Name(section), Name(key), value);
        change.text = ini.Text();
        // Deleting from a file that is not there leaves it not there.
        change.write = change.text != content.bytes;
    });
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}
