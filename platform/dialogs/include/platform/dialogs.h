// Message boxes and the open/save file dialog, each through one function.
//
// With a QApplication they are Qt dialogs (shown on the GUI thread even when
// called from a worker, which then waits for the answer); without one they
// answer at once: a message box with its default button (its text goes to
// stderr), a file dialog with IDCANCEL. Under a script (platform/dialogscript.h)
// they are never shown. Texts are UTF-8.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

// Buttons (the low four bits of the type).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
constexpr UINT MB_TYPEMASK = 0xF;

constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0xF0;

constexpr UINT MB_DEFBUTTON1 = 0x000;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_DEFBUTTON3 = 0x200;
constexpr UINT MB_DEFBUTTON4 = 0x300;
constexpr UINT MB_DEFMASK = 0xF00;

constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_SETFOREGROUND = 0x10000;
constexpr UINT MB_TOPMOST = 0x40000;

// Answers of message boxes and modal dialogs.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// File dialog options the programs pass.
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_LONGNAMES = 0x00200000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

// The button pressed (IDOK, IDYES, ...). A null caption is "Error".
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

struct FileDialogRequest {
    HWND owner = 0;
    bool open = true;        // false: a save dialog
    std::string title;       // empty: the toolkit's own title
    std::string filter;      // pairs of description and patterns: "AVI File (*.avi)|*.avi|All Files (*.*)|*.*||"
    std::string defaultExt;  // "avi": added to a chosen name without an extension
    std::string folder;      // where the dialog starts
    std::string fileName;    // the proposed name
    DWORD flags = 0;         // OFN_*
};

// IDOK with the chosen paths (more than one only with OFN_ALLOWMULTISELECT),
// or IDCANCEL with none.
int FileDialog(const FileDialogRequest& request, std::vector<std::string>& chosen);

// The colour dialog, opened on *colour (0x00BBGGRR) with the sixteen custom
// colours, which the user may change: IDOK with *colour set, or IDCANCEL.
int ChooseColorDialog(HWND owner, COLORREF* colour, COLORREF customColours[16]);
