// The "Edit Setting" sheet: a copy of the editor's default edit values, its
// default transition and its temporary drives, edited on the "Default
// Settings" and "Temporary Drives" pages. Each change goes into the sheet at
// once; the caller takes the values back only after OK.
#pragma once

#include "platform/ui/dialog.h"
#include "suite/editdefaults.h"
#include "suite/timecodetext.h"

#include <QColor>

#include <functional>
#include <string>
#include <vector>

namespace koedit {

// ---- The temporary drives page without its window ----

// Frames of DV that fit the free bytes of a drive: the low 16 bits cleared,
// 2056 bytes kept back, each frame with its 8-byte chunk header.
DWORD FramesOfFreeBytes(ULONGLONG freeBytes, bool pal);
// "%c:\Kova_Tmp\     .....     %s Free" with the frames as time code.
std::string TempDriveEntryText(char letter, DWORD frames, VideoFlags flags);
// "%c:\Kova_Tmp\".
std::string TempDriveFolder(char letter);

// The ordered drives of the list with the selection; each change that is
// refused (the caller beeps) answers false.
class TempDriveList {
public:
    using FreeBytes = std::function<ULONGLONG(char letter)>;
    TempDriveList(const std::vector<std::string>& folders, FreeBytes freeBytes);

    // Before the selected entry (at the end with none).
    bool Add(char letter);
    bool Delete();
    bool Up();
    bool Down();
    void Select(int index) { selected_ = index; }

    const std::string& Letters() const { return letters_; }
    int Selected() const { return selected_; }
    // The free space is asked again each time.
    DWORD Frames(int index, bool pal) const;
    DWORD TotalFrames(bool pal) const;
    std::vector<std::string> Folders() const;

private:
    std::string letters_;
    int selected_ = -1;
    FreeBytes freeBytes_;
};

// ---- The value page's rules ----

// A typed duration: time code text; 0 becomes 1 unless zeroAllowed.
LONG TypedDuration(const std::string& text, VideoFlags flags, bool zeroAllowed);
// A spin's step added within 0 .. 0x7FFFFFFF; 0 becomes 1 unless
// zeroAllowed.
LONG SpunDuration(LONG value, int position, bool pal, bool shift, bool control, bool zeroAllowed);

// ---- The sheet ----

class CDefValuePage;
class CDefTempDirPage;

class CDefSheet : public ui::PropertySheet {
public:
    // Runs the transition dialog for the default transition with its
    // duration; true when it ended with OK.
    using TransitionDialog = std::function<bool(CEffectParam& record, LONG& duration)>;

    CDefSheet(QWidget* parent, const EditSettings& settings, VideoFlags flags, TransitionDialog transitionDialog,
              TempDriveList::FreeBytes freeBytes);

    EditSettings settings;
    VideoFlags flags;
    TransitionDialog transitionDialog;
    TempDriveList::FreeBytes freeBytes;
    // The colour dialog's 16 custom colours ("UsedColor%d" of "Config").
    std::vector<QColor> customColors;
    // Runs the colour dialog (the system's unless replaced); the chosen
    // colour, or an invalid one.
    std::function<QColor(QColor current)> chooseColor;

    CDefValuePage* ValuePage() const;
    CDefTempDirPage* TempDirPage() const;
};

class CDefValuePage : public ui::PropertyPage {
public:
    enum {
        IDD = 32248,
        IDC_TRANSITION_NAME = 1227,
        IDC_TRANSITION_SETTINGS = 1228,
        IDC_TRANSITION_DURATION = 1218,
        IDC_TRANSITION_SPIN = 1219,
        IDC_FADE_A = 1223,
        IDC_FADE_B = 1224,
        IDC_FADE_IN = 1168,
        IDC_FADE_IN_SPIN = 1169,
        IDC_FADE_IN_COLOR = 1220,
        IDC_FADE_IN_AUDIO = 1225,
        IDC_FADE_OUT = 1170,
        IDC_FADE_OUT_SPIN = 1171,
        IDC_FADE_OUT_COLOR = 1221,
        IDC_FADE_OUT_AUDIO = 1226,
        IDC_STILL = 1172,
        IDC_STILL_SPIN = 1173,
        IDC_TITLE_IN = 1182,
        IDC_TITLE_IN_SPIN = 1183,
        IDC_TITLE_HOLD = 1184,
        IDC_TITLE_HOLD_SPIN = 1185,
        IDC_TITLE_OUT = 1186,
        IDC_TITLE_OUT_SPIN = 1187,
    };
    explicit CDefValuePage(CDefSheet* sheet);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    INT_PTR Message(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ShowDuration(int editId);
    void PickColor(int swatchId);
    CDefSheet* sheet_;
};

class CDefTempDirPage : public ui::PropertyPage {
public:
    enum {
        IDD = 32247,
        IDC_TOTAL = 1222,
        IDC_LIST = 1214,
        IDC_DRIVES = 1021,
        IDC_ADD = 1215,
        IDC_UP = 1217,
        IDC_DOWN = 1218,
        IDC_DELETE = 1216,
    };
    explicit CDefTempDirPage(CDefSheet* sheet);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;

private:
    void Rebuild();
    CDefSheet* sheet_;
    TempDriveList list_;
};

} // namespace koedit
