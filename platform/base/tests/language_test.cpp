// The language of messages, from the locale's variables in their order.
#include "platform/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets a variable for the test's length; null unsets it.
class Variable {
public:
    Variable(const char* name, const char* value) : name_(name)
    {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        Set(value);
    }
    ~Variable() { Set(had_ ? old_.c_str() : nullptr); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    void Set(const char* value)
    {
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    bool had_ = false;
    std::string old_;
};

TEST(MessagesLanguage, TheFirstLocaleVariableSetDecides)
{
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
        Variable all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), lang("LANG", c.lang);
        EXPECT_EQ(MessagesLanguageIs(c.code), c.is)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

} // namespace
