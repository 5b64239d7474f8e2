/*
 * Parses profile text into a list of classified lines, answers lookups from it and turns it back
 * into text. Each line keeps its original wording beside the parsed name and value, so an edit
 * leaves the wording of other lines alone. Lookups and edits find their lines by walking the list
 * and noting whether the last section header matched. Names compare without regard to ASCII case,
 * and sections that occur more than once are read as one.
 */
#include "inifile.h"

#include <algorithm>

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Only A to Z change, whatever the locale; bytes of multi-byte UTF-8 characters pass through
// untouched.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string_view TrimBlanks(std::string_view s)
{
    std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

IniFile::Line IniFile::Classify(std::string text)
{
    Line line;
    std::string_view t = TrimBlanks(text);
    if (!t.empty() && t.front() == '[') {
        std::size_t close = t.find(']');
        line.kind = Kind::section;
        // With "[ A ]" the bracket is at 4, so 3 characters from index 1 are taken and trimmed to
        // "A". Without a closing bracket the rest of the line is the name.
        line.name = TrimBlanks(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else if (!t.empty() && t.front() != ';') {
        std::size_t eq = t.find('=');
        std::string_view name = TrimBlanks(t.substr(0, eq));
        // A line "=value" names no key; it is kept as it stands.
        if (!name.empty()) {
            line.kind = Kind::key;
            line.name = name;
            // "Key" and "Key=" differ: the first has no value at all, the second an empty one.
            line.hasValue = eq != std::string_view::npos;
            if (line.hasValue)
                line.value = TrimBlanks(t.substr(eq + 1));
        }
    }
    // The text is moved last because t, and the names and values cut from it, view its characters.
    line.text = std::move(text);
    return line;
}

IniFile::IniFile(const std::string& text)
{
    std::string_view rest = text;
    if (rest.substr(0, kBom.size()) == kBom) {
        bom_ = true;
        rest.remove_prefix(kBom.size());
    }
    std::size_t firstBreak = rest.find('\n');
    // The first line break decides the ending for the whole file, so Text() writes mixed endings
    // out uniformly.
    if (firstBreak != std::string_view::npos && firstBreak > 0 && rest[firstBreak - 1] == '\r')
        eol_ = "\r\n";
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view raw = rest.substr(0, nl);
        // A final break adds no extra empty line: "a\n" and "a" both give one line.
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        lines_.push_back(Classify(std::string(raw)));
    }
}

std::string IniFile::Text() const
{
    std::string out = bom_ ? std::string(kBom) : std::string();
    for (const Line& line : lines_) {
        out += line.text;
        // The last line gets an ending too, even if the file was read without one.
        out += eol_;
    }
    return out;
}

// Calls f with the index of each line below a matching header, across repeated sections but
// without the headers. Lines before the first header belong to no section. The callers change
// lines_ only after the walk, since inserting or erasing would shift the indices.
template <class F> void IniFile::ForEachInSection(std::string_view section, F f) const
{
    bool inside = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::section)
            inside = EqualNoCase(lines_[i].name, section);
        else if (inside)
            f(i);
    }
}

std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const
{
    std::optional<std::string> found;
    bool done = false;
    ForEachInSection(section, [&](std::size_t i) {
        const Line& line = lines_[i];
        if (done || line.kind != Kind::key || !EqualNoCase(line.name, key))
            return;
        // The first matching key settles the search even when it has no value: "Key" followed by
        // "Key=1" finds nothing.
        done = true;
        if (line.hasValue)
            found = line.value;
    });
    return found;
}

std::vector<std::string> IniFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != Kind::section || line.name.empty())
            continue;
        // Repeated sections are listed once, in the spelling seen first.
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNoCase(n, line.name); }))
            names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> IniFile::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    ForEachInSection(section, [&](std::size_t i) {
        const Line& line = lines_[i];
        if (line.kind != Kind::key)
            return;
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return EqualNoCase(n, line.name); }))
            names.push_back(line.name);
    });
    return names;
}

void IniFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    // The line count serves as "not found", since no valid index can equal it; testing it also
    // keeps the first match.
    std::size_t existing = lines_.size();
    ForEachInSection(section, [&](std::size_t i) {
        if (existing == lines_.size() && lines_[i].kind == Kind::key && EqualNoCase(lines_[i].name, key))
            existing = i;
    });
    if (existing != lines_.size()) {
        // The key keeps the spelling it already has in the file.
        std::string name = lines_[existing].name;
        // The line is rebuilt, so blanks around the "=" go: "Key = 1" set to 2 becomes "Key=2".
        lines_[existing] = Classify(name + "=" + std::string(value));
        return;
    }
    Line entry = Classify(std::string(key) + "=" + std::string(value));
    // A new key goes after the last key of the first section of that name,
    // so that comments and blank lines before the next section stay there.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::section || !EqualNoCase(lines_[i].name, section))
            continue;
        // For a header at 0, a key at 1 and a comment at 2, the new line goes in at 2, ahead of
        // the comment. A section without keys takes it right below the header.
        std::size_t at = i + 1;
        for (std::size_t j = i + 1; j < lines_.size() && lines_[j].kind != Kind::section; ++j) {
            if (lines_[j].kind == Kind::key)
                at = j + 1;
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
        return;
    }
    // No section of that name exists, so header and key are added at the end of the file.
    lines_.push_back(Classify("[" + std::string(section) + "]"));
    lines_.push_back(std::move(entry));
}

void IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    std::vector<std::size_t> doomed;
    ForEachInSection(section, [&](std::size_t i) {
        if (lines_[i].kind == Kind::key && EqualNoCase(lines_[i].name, key))
            doomed.push_back(i);
    });
    // Erasing from the back keeps the remaining indices valid: with 2 and 5 doomed, removing 5
    // first leaves 2 in place. Duplicates of the key all go, so none resurfaces in a later lookup.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*it));
}

void IniFile::DeleteSection(std::string_view section)
{
    std::vector<Line> kept;
    bool inside = false;
    for (Line& line : lines_) {
        // The flag is updated before the line is judged, so a matching header goes along with its
        // keys, comments and blank lines. Each repeat of the section is dropped as well.
        if (line.kind == Kind::section)
            inside = EqualNoCase(line.name, section);
        if (!inside)
            kept.push_back(std::move(line));
    }
    lines_ = std::move(kept);
}
