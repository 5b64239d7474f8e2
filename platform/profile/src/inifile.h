// The text of one profile file as lines, so that an edit changes only the
// lines it must and keeps comments, blank lines and order as the user left
// them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::string_view TrimBlanks(std::string_view s);
bool EqualNoCase(std::string_view a, std::string_view b);

class IniFile {
public:
    explicit IniFile(const std::string& text);
    std::string Text() const;

    // The raw value of the first such key in the sections of that name, or
    // nothing when the key is absent or its line has no "=".
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

    void Set(std::string_view section, std::string_view key, std::string_view value);
    void DeleteKey(std::string_view section, std::string_view key);
    void DeleteSection(std::string_view section);

private:
    enum class Kind { other, section, key };
    struct Line {
        std::string text;
        Kind kind = Kind::other;
        std::string name;  // section or key name, trimmed
        std::string value; // key lines: the text after "=", trimmed
        bool hasValue = false;
    };
    static Line Classify(std::string text);
    // Calls f(index) for every line inside a section of that name.
    template <class F> void ForEachInSection(std::string_view section, F f) const;

    std::vector<Line> lines_;
    bool bom_ = false;
    std::string eol_ = "\n";
};
