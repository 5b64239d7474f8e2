// The index search's dialogs: the settings dialog (search precision,
// interval, scene sensitivity) and the progress dialog, which starts the
// worker, turns its reports into index entries with thumbnails, keeps the
// last entry's OUT point and the list's total up to date, and on its end or
// Cancel stops the worker and the JPEG thread.
#pragma once

#include "navisearch/indexsearch.h"
#include "platform/ui/dialog.h"

class QtWindowBinding;
class QTimer;

namespace navi {

class CTapeNaviView;

// What a search precision sets: the flags and which controls it enables.
struct SearchModeRow {
    int radio;
    bool interval, slow, intervalControls, sceneControls;
};
const SearchModeRow* SearchMode(int mode); // null outside 0-5

// The frame's index-search choices, kept in profile section "IndexSearch".
struct SearchChoice {
    int mode = 2, interval = 0, slow = 1, intervalIndex = 2, sensitivityIndex = 1;
};
SearchChoice LoadSearchChoice();
void SaveSearchChoice(const SearchChoice& choice);

class IndexSearchSettingsDialog : public ui::Dialog {
public:
    enum { IDD = 211, IDC_INTERVAL = 1018, IDC_SENSITIVITY = 1082 };
    // The frame's mode, interval index (0-4) and sensitivity index (0-2).
    IndexSearchSettingsDialog(QWidget* parent, int mode, int intervalIndex, int sensitivityIndex);

    int mode, intervalIndex, sensitivityIndex;
    bool interval = false, slow = false;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnOK() override;

private:
    void Choose(int mode);
};

class IndexSearchDialog : public ui::Dialog {
public:
    enum { IDD = 209, IDC_SEARCHING = 1003 };
    // job: 500 (the index search), 501 or 503 (the previous or next
    // recording start); the worker's settings are set by the caller.
    IndexSearchDialog(CTapeNaviView& view, CIndexSearchThread& search, CCreateJpegThread& jpeg, int job);
    HWND Hwnd() const;
    // The pause before the preview comes back once the run has ended, so
    // that the deck settles first.
    DWORD endPauseMs = 1000;

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    LRESULT Procedure(UINT message, WPARAM wParam, LPARAM lParam);
    // The entry at the tape position (the deck panel's grab); false on failure.
    bool EntryHere(bool closePrevious);
    void Append(std::unique_ptr<tapeindex::IndexEntry> entry, bool closePrevious);
    // The last entry ends at frame when that is later than its OUT.
    void EndLastAt(LONG frame, bool onlyAfterAdding);
    void End(LPARAM outOfMemory);

    CTapeNaviView& view_;
    CIndexSearchThread& search_;
    CCreateJpegThread& jpeg_;
    int job_;
    int rowsAtOpen_ = 0;
    bool ending_ = false;
    // The device library's timer notification is given up for the run, so
    // the deck status strip beside the box is redrawn from here: the user
    // sees the tape run while the box says only "Searching...".
    QTimer* strip_;
    QtWindowBinding* binding_;
};

} // namespace navi
