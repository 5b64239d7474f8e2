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

// True when a QApplication exists to show dialogs with.
bool QtDialogsAvailable();
int QtMessageBox(const DialogRecord& request);
int QtFileDialog(const FileDialogRequest& request, std::vector<std::string>& chosen);
int QtColorDialog(COLORREF* colour, COLORREF customColours[16]);
