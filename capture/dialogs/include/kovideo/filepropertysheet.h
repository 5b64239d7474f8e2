// KoVideo's file property sheet: "File Information", "Edit Information",
// "Rec Information" and "Reference AVI Information" pages of read-only
// texts; the view fills them. Its pages are built, and its texts made, by
// the editor's file property sheet's pieces, with KoVideo's own templates.
#pragma once

#include "platform/ui/dialog.h"
#include "suite/filepropsheet.h"
#include "suite/recinfo.h"
#include "suite/timecodetext.h"

#include <cstdint>
#include <string>

namespace kovideo {

inline constexpr const char* kNoInformationText = koedit::kNoInformation;

// The recording texts of a stored DV frame: its subcode time code, source,
// date and time packs.
inline koedit::RecInfoTexts FrameRecInfo(const BYTE* frame, bool dropFrame)
{
    return koedit::ReadFrameRecInfo(frame, dropFrame);
}
// "%s   [ %08ld frame ]" with the frame's time code.
std::string FramePositionText(LONG frame, koedit::VideoFlags flags);
// "48kHz, 16bit" ... "None"; 12 bits only at 32 kHz.
std::string AudioFormatText(LONG rate, int bits);

class FilePropertyPage : public ui::PropertyPage {
public:
    // The rows of the page: its edits in order, empty texts disabled.
    FilePropertyPage(const UiDialogTemplate& dialogTemplate) : PropertyPage(dialogTemplate) {}
    void SetText(int id, const std::string& text);
    std::string Text(int id) const;
};

class FilePropertySheet : public ui::PropertySheet {
public:
    enum PageKind { FileInfo = 0, EditInfo = 1, RecInfo = 2, ReferenceInfo = 3 };
    enum {
        IDC_FILE_NAME = 1076,
        IDC_LOCATION = 1082,
        IDC_SIZE = 1083,
        IDC_CREATED = 1084,
        IDC_MODIFIED = 1085,
        IDC_AUDIO = 1086,
        IDC_PLAY_TIME = 1087,
        IDC_IN = 1088,
        IDC_OUT = 1089,
        IDC_DURATION = 1090,
        IDC_POSITION = 1091,
        // Rec Information
        IDC_REC_DATE = 1086,
        IDC_REC_TIME = 1087,
        IDC_REC_IN = 1088,
        IDC_REC_OUT = 1089,
        IDC_REC_POSITION = 1090,
        IDC_REC_SOURCE = 1091,
        // Reference AVI Information
        IDC_REF_FILE = 1087,
        IDC_REF_LOCATION = 1088,
        IDC_REF_POSITION = 1089,
    };
    explicit FilePropertySheet(QWidget* parent);

    FilePropertyPage* PageOf(PageKind page) const { return pages_[page]; }
    // File Information from the file system, and the sheet's title.
    void SetFileName(const std::string& path);
    // Frame texts of the File or Edit Information page; empty disables a row.
    void SetTimes(PageKind page, const std::string& playTime, const std::string& in, const std::string& out,
                  const std::string& duration, const std::string& position);
    // Rec Information; an empty in or out reads "No Information".
    void SetRecInfo(const koedit::RecInfoTexts& texts, const std::string& in, const std::string& out);
    void SetReference(const std::string& path, const std::string& position);
    // The page on the sheet or off it.
    void ShowPage(PageKind page, bool shown);

private:
    FilePropertyPage* pages_[4];
};

} // namespace kovideo
