// String tables: a program's texts by resource id, as its resources carry
// them (Japanese ones too). A text with a Japanese form shows that form when
// the user's locale is Japanese.
#pragma once

#include <QString>

struct UiString {
    int id;
    const char* text;   // UTF-8
    const char* textJa; // nullptr: text
};

namespace ui {

// Whether Japanese texts are used: the default locale's language.
bool JapaneseTexts();
// The text in the user's language; empty for a null text.
QString Localised(const char* text, const char* textJa);
// A label's text: "&&" is an ampersand, a single "&" (a mnemonic) goes.
QString LabelText(const QString& text);

class StringTable {
public:
    constexpr StringTable() = default;
    template <int N>
    constexpr StringTable(const UiString (&strings)[N]) : strings_(strings), count_(N) {}
    constexpr StringTable(const UiString* strings, int count) : strings_(strings), count_(count) {}

    // Empty when the table has no such id.
    QString Load(int id) const;
    bool Has(int id) const;

private:
    const UiString* Find(int id) const;
    const UiString* strings_ = nullptr;
    int count_ = 0;
};

} // namespace ui
