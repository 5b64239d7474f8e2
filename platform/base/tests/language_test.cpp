// The language of messages, from the locale's variables in their order.
#include "platform/language.h"

#include "kova/scopedvariable.h"

#include <gtest/gtest.h>


namespace {

TEST(MessagesLanguage, TheFirstLocaleVariableSetDecides)
{
    // The locale columns run from the variable asked first to the one asked last: with "C" in
    // LC_ALL the answer for "ja" is false, although both others say ja_JP.
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* code;
        bool is;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", "ja", true},
        {nullptr, nullptr, "de_DE.UTF-8", "ja", false},
        {nullptr, "de_DE", "ja_JP.UTF-8", "de", true},
        {"C", "ja_JP", "ja_JP", "ja", false},
        {"", "", "ja_JP.UTF-8", "ja", true}, // empty ones count as not set
        {nullptr, nullptr, nullptr, "ja", false},
    };
    for (const auto& c : cases) {
        // Declared inside the loop, so each case's three holders are destroyed before the next
        // case makes its own.
        kova::test::ScopedVariable all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        EXPECT_EQ(MessagesLanguageIs(c.code), c.is)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

} // namespace
