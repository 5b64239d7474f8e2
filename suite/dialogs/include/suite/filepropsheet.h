// The read-only property sheet of a clip or a file: File, Edit and Rec
// Information pages, and a Reference AVI Information page its owner adds
// for a reference AVI. The owner fills the texts through the setters and
// runs the sheet; the recording page's texts may change while it runs.
#pragma once

#include "platform/ui/dialog.h"
#include "suite/recinfo.h"

#include <array>
#include <cstddef>
#include <string>

class CAVIThread;

namespace koedit {

class CFilePropertySheet : public ui::PropertySheet {
public:
    enum {
        IDD_FILE = 32234,
        IDD_EDIT = 32235,
        IDD_REC = 32236,
        IDD_REFERENCE = 32237,
        IDC_NAME = 32236,
        IDC_LOCATION = 32237,
        IDC_SIZE = 32238,
        IDC_CREATED = 32239,
        IDC_MODIFIED = 32240,
        IDC_AUDIO = 32241,
        IDC_PLAY_TIME = 32242,
        IDC_IN_LABEL = 32243,
        IDC_IN = 32244,
        IDC_OUT_LABEL = 32245,
        IDC_OUT = 32246,
        IDC_DURATION_LABEL = 32247,
        IDC_DURATION = 32248,
        IDC_POSITION = 32249,
        IDC_REC_DATE = 1001,
        IDC_REC_TIME = 1002,
        IDC_REC_POSITION = 1003,
        IDC_REC_IN = 1005,
        IDC_REC_OUT = 1006,
        IDC_REC_IN_LABEL = 32245,
        IDC_REC_OUT_LABEL = 32246,
        IDC_REC_SOURCE = 32272,
        IDC_REFERENCE_FILE = 1008,
        IDC_REFERENCE_LOCATION = 1009,
        IDC_REFERENCE_POSITION = 1010,
    };
    // The pages as the sheet holds them.
    enum PageId { kFilePage, kEditPage, kRecPage, kReferencePage, kPageCount };

    explicit CFilePropertySheet(QWidget* parent);

    void SetCaptionName(const std::string& name);
    // Name, location, size and dates of the file; the caption names it.
    void SetFileName(const std::string& path);
    void SetAudioFormat(DWORD sampleRate, int bits);
    void SetAudioText(const std::string& text);
    void SetPlayTimeText(const std::string& text);
    void SetInPointText(const std::string& text);
    void SetOutPointText(const std::string& text);
    void SetDurationText(const std::string& text);
    void SetPositionText(const std::string& text);
    void SetEditPlayTimeText(const std::string& text);
    void SetEditInPointText(const std::string& text);
    void SetEditOutPointText(const std::string& text);
    void SetEditDurationText(const std::string& text);
    void SetEditPositionText(const std::string& text);
    void SetRecDate(const std::string& text);
    void SetRecTime(const std::string& text);
    void SetRecPosition(const std::string& text);
    void SetRecInText(const std::string& text);
    void SetRecOutText(const std::string& text);
    void SetRecSource(const std::string& text);
    void SetReferenceFile(const std::string& path);
    void SetReferencePosition(const std::string& text);

    // Takes the Rec Information page off and marks it removed; refreshes
    // then do nothing.
    void RemoveRecPage();
    // Takes a page off the sheet (which keeps it).
    void RemoveSheetPage(PageId page);
    bool RecPageRemoved() const { return recPageRemoved_; }
    void AddReferencePage();
    // Writes the recording page's edit boxes whose text differs from the
    // member text (in and out only while the in text is set).
    void RefreshRecPage();

    // A page's member text of a control (empty for none).
    std::string Text(PageId page, int id) const;
    ui::PropertyPage* PageOf(PageId page) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetText(PageId page, int id, const std::string& text);
    ui::PropertyPage* pages_[kPageCount] = {};
    bool recPageRemoved_ = false;
    bool referenceAdded_ = false;
};

// A frame value of the sheet: "hh:mm:ss:ff   [ nnnnnnnn frame ]".
std::string PropertyFrameText(LONG frame);
// The same form with the program's own time code text of the frame.
std::string PropertyFrameText(LONG frame, const std::string& timecode);

// The audio text of the File Information page; any rate but 32, 44.1 and
// 48 kHz is "None".
std::string AudioFormatText(DWORD sampleRate, int bits);

// "<name> Properties": the title of a property sheet.
QString PropertiesCaption(const std::string& name);

// What a file's property page shows of its path: name and folder (ending
// in '/'), and the size and local times of the file when it exists.
struct FilePathTexts {
    std::string name, location, size, created, modified;
    bool found = false;
};
FilePathTexts ReadFilePathTexts(const std::string& path);

// A row of a property page: a label and the read-only edit box beside it.
struct PropertyRow {
    const char* label;
    int labelId; // -1: a label nobody addresses
    int editId;
};
// Where a program's property pages put their rows (pixels); row r's edit
// box lies at y 12 + r * step, its label 2 pixels lower.
struct PropertyRowLayout {
    int labelX, labelWidth, labelHeight, editX, editWidth, editHeight, step;
};
// The controls of a page of rows: each row's label, then its edit box.
template <std::size_t N>
constexpr std::array<UiControlTemplate, 2 * N> PropertyRowControls(const PropertyRow (&rows)[N],
                                                                    const PropertyRowLayout& l)
{
    std::array<UiControlTemplate, 2 * N> controls{};
    for (std::size_t r = 0; r < N; ++r) {
        const int y = 12 + static_cast<int>(r) * l.step;
        controls[2 * r] = {UI_STATIC, rows[r].labelId, l.labelX, y + 2, l.labelWidth, l.labelHeight, rows[r].label,
                           nullptr, 0, 0};
        controls[2 * r + 1] = {UI_EDIT, rows[r].editId, l.editX, y, l.editWidth, l.editHeight, nullptr, nullptr, 0, 0};
    }
    return controls;
}

// A range row (in, out, duration) of a page: its edit box shows the text,
// or emptyText without one, and without one the box and its label are
// disabled. A box is written only when its text differs.
void ShowRangeRow(ui::PropertyPage* page, int id, int labelId, const std::string& text, const char* emptyText = "");

// The Rec Information page of a clip from its in, out and position frames,
// each read as the first kRecInfoBytes bytes of the frame. Without a clip
// (or while refresh is false and an engine job runs, jobRunning) the page
// is removed. refresh: the page of a running sheet is rewritten.
void FillRecInformation(CFilePropertySheet* sheet, CAVIThread* clip, LONG in, LONG out, LONG position,
                        bool refresh, bool jobRunning, bool dropFrame);

} // namespace koedit
