/*
 * Holds the registry in memory as a tree of keys and converts it to and from its text form.
 * ParseRegistry splits the text into lines, finds or adds the key named by each bracketed line and
 * stores the value lines that follow under it; FormatRegistry walks the roots and writes the same
 * form. Subkeys are kept sorted by NameLess because lookups use binary search, while values keep
 * their insertion order. Whatever the formatter writes must be accepted by the parser, so the
 * quoting, number and hex forms have to be changed on both sides together.
 */
#include "regtree.h"

#include "platform/registry.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::string_view kHeader = "KOVA Registry 1";
// As the required last line it reveals a file that was cut off exactly at the end of a line.
constexpr std::string_view kTrailer = "End";
// The order must match the HKEY constants, whose offset from 0x80000000 is used as the index here.
constexpr const char* kRootNames[kRegistryRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
                                                        "HKEY_LOCAL_MACHINE"};

unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Bytes from 0x80 up are not controls, so UTF-8 text is written and read unescaped.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char ch : text) {
        // Without the cast a byte such as 0xE9 could be negative as a char and would be taken for
        // a control character.
        auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (IsControl(c)) {
            // Room for the backslash, the x, two digits and the NUL. Escaping a line feed as \x0a
            // matters because the parser splits the file at line feeds before it looks at quotes.
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    out += '"';
}

// Reads a quoted text at the front of s and removes it from s.
bool TakeQuoted(std::string_view& s, std::string& text)
{
    if (s.empty() || s.front() != '"')
        return false;
    std::size_t i = 1;
    text.clear();
    while (i < s.size()) {
        char ch = s[i];
        if (ch == '"') {
            // s is shortened only on success, leaving what follows the closing quote, such as
            // "=dword:00000007" after a value name.
            s.remove_prefix(i + 1);
            return true;
        }
        if (IsControl(static_cast<unsigned char>(ch)))
            return false;
        if (ch != '\\') {
            text += ch;
            ++i;
            continue;
        }
        if (i + 1 >= s.size())
            return false;
        char next = s[i + 1];
        if (next == '\\' || next == '"') {
            text += next;
            i += 2;
        } else if (next == 'x' && i + 3 < s.size() && HexDigit(s[i + 2]) >= 0 && HexDigit(s[i + 3]) >= 0) {
            text += static_cast<char>(HexDigit(s[i + 2]) * 16 + HexDigit(s[i + 3]));
            i += 4;
        } else {
            return false;
        }
    }
    return false;
}

// Accepts the three forms that FormatValue writes: dword, quoted string and typed hex. On failure
// value may be half filled and must be discarded.
bool ParseValueData(std::string_view s, RegValue& value)
{
    if (s.substr(0, 6) == "dword:") {
        s.remove_prefix(6);
        if (s.size() != 8)
            return false;
        DWORD v = 0;
        for (char c : s) {
            if (HexDigit(c) < 0)
                return false;
            v = v * 16 + static_cast<DWORD>(HexDigit(c));
        }
        value.type = REG_DWORD;
        // Stored with the low byte first: dword:00000007 becomes the bytes 07 00 00 00.
        value.data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                      static_cast<BYTE>(v >> 24)};
        return true;
    }
    if (!s.empty() && s.front() == '"') {
        std::string text;
        // Nothing may follow the closing quote. A NUL written as \x00 is refused as well, since
        // strings containing one have to use the hex form.
        if (!TakeQuoted(s, text) || !s.empty() || text.find('\0') != std::string::npos)
            return false;
        value.type = REG_SZ;
        value.data.assign(text.begin(), text.end());
        // The closing NUL is not in the text but is part of the value: "ab" gives 61 62 00, and ""
        // gives a single zero byte.
        value.data.push_back(0);
        return true;
    }
    if (s.substr(0, 4) != "hex(")
        return false;
    s.remove_prefix(4);
    std::size_t close = s.find(')');
    // At most 8 digits keep the type within 32 bits. The npos test must come before substr, which
    // throws for a position past the end.
    if (close == 0 || close > 8 || close == std::string_view::npos || s.substr(close, 2) != "):")
        return false;
    DWORD type = 0;
    for (char c : s.substr(0, close)) {
        if (HexDigit(c) < 0)
            return false;
        type = type * 16 + static_cast<DWORD>(HexDigit(c));
    }
    s.remove_prefix(close + 2);
    value.type = type;
    value.data.clear();
    // For hex(3):01,ff the type is 3 and the data 01 ff. Nothing after the colon is a valid empty
    // value.
    while (!s.empty()) {
        if (s.size() < 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0)
            return false;
        value.data.push_back(static_cast<BYTE>(HexDigit(s[0]) * 16 + HexDigit(s[1])));
        s.remove_prefix(2);
        if (!s.empty()) {
            // A comma must be followed by another byte, so a trailing one is an error.
            if (s.front() != ',' || s.size() == 1)
                return false;
            s.remove_prefix(1);
        }
    }
    return true;
}

void FormatValue(std::string& out, const RegValue& value)
{
    if (value.name.empty())
        out += '@';
    else
        AppendQuoted(out, value.name);
    out += '=';
    const std::vector<BYTE>& d = value.data;
    // The short form is used only where it can be read back exactly; a REG_DWORD of another length
    // falls through to hex(4).
    if (value.type == REG_DWORD && d.size() == 4) {
        char hex[16];
        // The top byte is cast before the shift, because as an int a value from 0x80 up would
        // overflow into the sign bit.
        std::snprintf(hex, sizeof hex, "dword:%08x",
                      static_cast<unsigned>(d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<DWORD>(d[3]) << 24)));
        out += hex;
    } else if (value.type == REG_SZ && !d.empty() && d.back() == 0 && std::find(d.begin(), d.end() - 1, 0) == d.end() - 1) {
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(d.data()), d.size() - 1));
    } else {
        char head[24];
        std::snprintf(head, sizeof head, "hex(%x):", static_cast<unsigned>(value.type));
        out += head;
        for (std::size_t i = 0; i < d.size(); ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, i ? ",%02x" : "%02x", d[i]);
            out += byte;
        }
    }
    out += '\n';
}

// Writes a key's own lines before those of its subkeys, since each value line belongs to the last
// key line above it. An empty key A holding only B gives no line for A, because the parser adds A
// when it reads the path of B.
void FormatKey(std::string& out, const RegKey& key, const std::string& path, bool isRoot)
{
    // Keys with values or without subkeys need a line of their own; the others
    // are implied by the paths of their subkeys.
    if (!key.values.empty() || (key.subkeys.empty() && !isRoot)) {
        // The path needs no escaping: key names hold no control characters or backslashes, and a
        // "]" in a name is harmless as the parser strips just the last one.
        out += '[' + path + "]\n";
        for (const RegValue& value : key.values)
            FormatValue(out, value);
    }
    for (const RegKey& sub : key.subkeys)
        FormatKey(out, sub, path + '\\' + sub.name, false);
}

} // namespace

// Sort order of the subkeys. Only A to Z are folded, independent of the locale; a change here
// would make files read and search differently.
bool NameLess(std::string_view a, std::string_view b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return LowerAscii(static_cast<unsigned char>(x)) < LowerAscii(static_cast<unsigned char>(y));
    });
}

bool NameEqual(std::string_view a, std::string_view b) { return !NameLess(a, b) && !NameLess(b, a); }

// Names of 1 to 255 bytes. The backslash separates names in a path and a control character could
// break the line, so neither may occur.
bool IsValidKeyName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '\\' || IsControl(static_cast<unsigned char>(c)); });
}

RegKey* RegKey::FindSubkey(std::string_view subName)
{
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), subName,
                               [](const RegKey& k, std::string_view n) { return NameLess(k.name, n); });
    // lower_bound gives the first name not less than subName, which may be a different one, so
    // equality is still checked.
    return (it != subkeys.end() && NameEqual(it->name, subName)) ? &*it : nullptr;
}

RegKey& RegKey::AddSubkey(std::string_view subName)
{
    // A name that differs only in case returns the existing key with its old spelling, so no two
    // subkeys compare equal.
    if (RegKey* existing = FindSubkey(subName))
        return *existing;
    auto it = std::lower_bound(subkeys.begin(), subkeys.end(), subName,
                               [](const RegKey& k, std::string_view n) { return NameLess(k.name, n); });
    RegKey key;
    key.name = subName;
    // Inserting at the lower bound keeps the list sorted. The insertion can move the siblings, so
    // earlier pointers to them must not be used afterwards.
    return *subkeys.insert(it, std::move(key));
}

void RegKey::RemoveSubkey(std::string_view subName)
{
    subkeys.erase(std::remove_if(subkeys.begin(), subkeys.end(),
                                 [&](const RegKey& k) { return NameEqual(k.name, subName); }),
                  subkeys.end());
}

RegValue* RegKey::FindValue(std::string_view valueName)
{
    // Searched one by one, as values are in the order they were set and not sorted.
    for (RegValue& value : values) {
        if (NameEqual(value.name, valueName))
            return &value;
    }
    return nullptr;
}

void RegKey::RemoveValue(std::string_view valueName)
{
    values.erase(std::remove_if(values.begin(), values.end(),
                                [&](const RegValue& v) { return NameEqual(v.name, valueName); }),
                 values.end());
}

RegTree::RegTree()
{
    for (int i = 0; i < kRegistryRootCount; ++i)
        roots[i].name = kRootNames[i];
}

// root must be a valid index and is not checked here; Resolve supplies one from 0 to
// kRegistryRootCount - 1.
RegKey* RegTree::Find(int root, const std::vector<std::string>& path)
{
    RegKey* key = &roots[root];
    for (const std::string& part : path) {
        key = key->FindSubkey(part);
        if (!key)
            return nullptr;
    }
    return key;
}

// Fills tree from text, or returns false with the reason in problem. After a failure tree may hold
// the part read so far, so callers must not use it.
bool ParseRegistry(const std::string& text, RegTree& tree, std::string& problem)
{
    tree = RegTree();
    if (text.empty() || text.back() != '\n') {
        problem = "the file is cut short";
        return false;
    }
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        // The text is known to end in a line feed, so find succeeds for each line and nl is not
        // npos.
        rest.remove_prefix(nl + 1);
    }
    if (lines.front() != kHeader) {
        problem = "it does not start with \"" + std::string(kHeader) + "\"";
        return false;
    }
    if (lines.back() != kTrailer) {
        problem = "the file is cut short (no closing \"End\" line)";
        return false;
    }
    RegKey* current = nullptr;
    // Skips the header and the trailer. A file with just the header has already failed the trailer
    // test.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        std::string_view line = lines[i];
        auto fail = [&](const char* what) {
            problem = "line " + std::to_string(i + 1) + ": " + what;
            return false;
        };
        // Blank and ";" lines are accepted but not stored, so they are lost at the next rewrite of
        // the file.
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.size() < 2 || line.back() != ']')
                return fail("a key line must end with \"]\"");
            std::string_view path = line.substr(1, line.size() - 2);
            std::size_t sep = path.find('\\');
            std::string_view rootName = path.substr(0, sep);
            int root = -1;
            for (int r = 0; r < kRegistryRootCount; ++r) {
                if (NameEqual(rootName, kRootNames[r]))
                    root = r;
            }
            if (root < 0)
                return fail("unknown root key");
            // Each key line starts again at its root. current stays valid through the value lines,
            // because keys are only added here.
            current = &tree.roots[root];
            // For HKEY_CURRENT_USER\Software\Fuzz the loop adds Software and then Fuzz. A line
            // naming just a root has no separator and skips it.
            while (sep != std::string_view::npos) {
                path.remove_prefix(sep + 1);
                sep = path.find('\\');
                std::string_view part = path.substr(0, sep);
                if (!IsValidKeyName(part))
                    return fail("invalid key name");
                current = &current->AddSubkey(part);
            }
            continue;
        }
        if (!current)
            return fail("a value before the first key");
        RegValue value;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else if (!TakeQuoted(line, value.name) || value.name.empty()) {
            return fail("bad value name");
        }
        if (line.empty() || line.front() != '=')
            return fail("\"=\" expected after the value name");
        line.remove_prefix(1);
        if (!ParseValueData(line, value))
            return fail("bad value data");
        // Of two values with the same name the later one wins, including its spelling, but takes
        // the place of the earlier.
        if (RegValue* old = current->FindValue(value.name))
            *old = std::move(value);
        else
            current->values.push_back(std::move(value));
    }
    return true;
}

std::string FormatRegistry(const RegTree& tree)
{
    std::string out(kHeader);
    out += '\n';
    for (const RegKey& root : tree.roots)
        FormatKey(out, root, root.name, true);
    // The trailer and its line feed are both required by ParseRegistry, so even an empty tree
    // gives a readable file.
    out += kTrailer;
    out += '\n';
    return out;
}
