// Answering message boxes and file dialogs from a script, and logging them,
// so that tests never wait for a person.
//
// While a script is installed no dialog is shown. Each one is answered by the
// responder, else by the next queued answer, else by its default (the default
// button of a message box, IDCANCEL for a file dialog), and is kept in the log.
//
// A separate process is scripted through its environment:
//   KOVA_DIALOG_SCRIPT=<file>  answers, one a line, read at the first dialog
//                              (unless a script was installed in-process);
//   KOVA_DIALOG_LOG=<file>     every dialog, scripted or not, appended a line each.
// Script line: an answer name (IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES,
// IDNO, IDTRYAGAIN, IDCONTINUE) or number, then for a file dialog the chosen
// paths, separated by tabs; empty lines and lines starting with '#' are skipped.
// Write and read these files with the functions below, not by hand.
#pragma once

#include "platform/dialogs.h"

#include <functional>
#include <string>
#include <vector>

// A colour dialog's answer carries the chosen colour (a COLORREF, in
// decimal) as its one path.
enum class DialogKind { MessageBox, FileDialog, ColorDialog };

// One dialog as it was asked for and answered. For a file dialog the caption
// is its title, the text its filter and the flags its OFN_* options.
struct DialogRecord {
    DialogKind kind = DialogKind::MessageBox;
    HWND owner = 0;
    std::string caption;
    std::string text;
    UINT flags = 0;
    int answer = 0;
    std::vector<std::string> paths;
};

struct DialogAnswer {
    int button = IDOK;
    std::vector<std::string> paths;
};

// Gets the record with everything but the answer filled in.
using DialogResponder = std::function<DialogAnswer(const DialogRecord& request)>;

void ScriptDialogs(std::vector<DialogAnswer> answers);
void ScriptDialogs(DialogResponder responder);
// Back to showing dialogs; the log is kept until taken.
void EndDialogScript();
// The dialogs answered under a script so far, oldest first; empties the log.
std::vector<DialogRecord> TakeDialogLog();

bool WriteDialogScriptFile(const std::string& path, const std::vector<DialogAnswer>& answers);
// The records of a KOVA_DIALOG_LOG file (empty when it does not exist).
std::vector<DialogRecord> ReadDialogLogFile(const std::string& path);
