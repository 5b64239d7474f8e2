// Pieces shared by the dialog front end, the script and the Qt dialogs.
#pragma once

#include "platform/dialogscript.h"

#include <vector>

// The buttons of a message box type, left to right, as answer ids.
std::vector<int> MessageBoxButtons(UINT type);
// The answer that Enter gives: the MB_DEFBUTTONn button (the first when the
// box has fewer buttons).
int DefaultMessageBoxAnswer(UINT type);

// Fills in the answer and keeps the record when a script is installed;
// false when the dialog is to be shown.
bool AnswerFromScript(DialogRecord& record);
// Appends the record to the KOVA_DIALOG_LOG file, when one is named.
void AppendToDialogLogFile(const DialogRecord& record);

// The Qt dialogs, a module of their own (platform_dialogs_qt) that only a
// process with Qt's widgets already loaded loads: a program that never shows
// a window, such as a client of the board, does not load Qt for a box that it
// could not show.
struct QtDialogEntries {
    // True when a QApplication exists to show dialogs with.
    bool (*available)();
    // The buttons left to right as answer ids; `fallback` is the answer of
    // Enter and, where the box has no Cancel, of Escape.
    int (*messageBox)(const DialogRecord& request, const std::vector<int>& buttons, int fallback);
    int (*fileDialog)(const FileDialogRequest& request, std::vector<std::string>& chosen);
    int (*colorDialog)(COLORREF* colour, COLORREF customColours[16]);
};

// The module's one export.
extern "C" const QtDialogEntries* KovaQtDialogEntries();

// The entries when a QApplication exists; null otherwise (Qt not loaded, or
// the module missing, which is said once on stderr).
const QtDialogEntries* QtDialogs();
