/*
 * Turns each dialog call into a DialogRecord, has it answered and logs it. The script is asked
 * first through AnswerFromScript; if none is installed, the Qt entries show the dialog, and
 * without them a default is taken. The record is appended to the log file on each of these paths
 * before the answer is returned. The button lists and default answers worked out here also serve
 * the script and the Qt message box, so that they agree.
 */
#include "platform/dialogs.h"

#include "dialogs_impl.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// The order matters, because DefaultMessageBoxAnswer uses the default button's number as an index
// into this list. An unknown type gets a single OK.
std::vector<int> MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return { IDOK, IDCANCEL };
    case MB_ABORTRETRYIGNORE:
        return { IDABORT, IDRETRY, IDIGNORE };
    case MB_YESNOCANCEL:
        return { IDYES, IDNO, IDCANCEL };
    case MB_YESNO:
        return { IDYES, IDNO };
    case MB_RETRYCANCEL:
        return { IDRETRY, IDCANCEL };
    case MB_CANCELTRYCONTINUE:
        return { IDCANCEL, IDTRYAGAIN, IDCONTINUE };
    default:
        return { IDOK };
    }
}

int DefaultMessageBoxAnswer(UINT type)
{
    std::vector<int> buttons = MessageBoxButtons(type);
    // MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103, so the index is 1 and the answer IDNO. MB_YESNO
    // with MB_DEFBUTTON3 gives index 2 in a list of two and falls back to IDYES.
    std::size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    DialogRecord record;
    record.kind = DialogKind::MessageBox;
    record.owner = owner;
    record.caption = caption ? caption : "Error";
    record.text = text ? text : "";
    record.flags = type;
    if (!AnswerFromScript(record)) {
        if (const QtDialogEntries* qt = QtDialogs()) {
            record.answer = qt->messageBox(record, MessageBoxButtons(type), DefaultMessageBoxAnswer(type));
        } else {
            // Nobody to ask: take the default, but leave the message where a
            // person running the program will see it.
            record.answer = DefaultMessageBoxAnswer(type);
            std::fprintf(stderr, "%s: %s\n", record.caption.c_str(), record.text.c_str());
        }
    }
    AppendToDialogLogFile(record);
    return record.answer;
}

int FileDialog(const FileDialogRequest& request, std::vector<std::string>& chosen)
{
    DialogRecord record;
    record.kind = DialogKind::FileDialog;
    record.owner = request.owner;
    record.caption = request.title;
    record.text = request.filter;
    record.flags = request.flags;
    if (!AnswerFromScript(record)) {
        const QtDialogEntries* qt = QtDialogs();
        record.answer = qt ? qt->fileDialog(request, record.paths) : IDCANCEL;
        if (record.answer != IDOK)
            record.paths.clear();
    }
    AppendToDialogLogFile(record);
    // Replaces what the caller had in the vector, so a cancelled dialog leaves it empty.
    chosen = record.paths;
    return record.answer;
}

int ChooseColorDialog(HWND owner, COLORREF* colour, COLORREF customColours[16])
{
    DialogRecord record;
    record.kind = DialogKind::ColorDialog;
    record.owner = owner;
    record.text = std::to_string(*colour);
    if (AnswerFromScript(record)) {
        // front() is valid because AnswerFromScript turns an IDOK without paths into IDCANCEL.
        // Base 0 also accepts hexadecimal: "255" and "0xFF" both give pure red.
        if (record.answer == IDOK)
            *colour = static_cast<COLORREF>(std::strtoul(record.paths.front().c_str(), nullptr, 0));
    } else {
        const QtDialogEntries* qt = QtDialogs();
        record.answer = qt ? qt->colorDialog(colour, customColours) : IDCANCEL;
        if (record.answer == IDOK)
            record.paths = {std::to_string(*colour)};
    }
    AppendToDialogLogFile(record);
    return record.answer;
}
