// The language the user reads messages in, as the locale names it.
#pragma once

// Whether the locale for messages (LC_ALL, else LC_MESSAGES, else LANG: the
// first one set and not empty) names the language `code` ("ja", "de").
bool MessagesLanguageIs(const char* code);
