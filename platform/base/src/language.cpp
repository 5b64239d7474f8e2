/*
 * Matches the code against the start of the locale value, so "ja" accepts "ja_JP.UTF-8"; case
 * matters.
 */
#include "platform/language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

bool MessagesLanguageIs(const char* code)
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return std::strncmp(value, code, std::strlen(code)) == 0;
    }
    return false;
}
