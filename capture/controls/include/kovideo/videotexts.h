// KoVideo's string table: its messages by id and, under a command's id, the
// command's prompt and, after a '\n', its tool tip.
#pragma once

#include <QString>

#include <string>

namespace kovideo {

// The text of a string id (UTF-8); empty when the table has none.
std::string VideoText(int id);
// The part after the first '\n' of the command's string; empty when it has
// no string or no newline.
QString CommandTip(int command);
// The command's status-bar prompt: its string up to the first '\n' (all of
// it without one); empty when it has no string.
QString CommandPrompt(int command);

} // namespace kovideo
