// Save as still image: the settings dialog (template 333) and the object
// that grabs two frames from the view, filters, scales and saves the
// picture through the image library.
#pragma once

#include "kovideo/stillfilter.h"
#include "platform/ui/dialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kovideo {

// The settings of section "Config".
struct StillSettings {
    int square = 1;         // "StillCapSquare"
    int field = 0;          // "StillCapField"
    int mode = 0;           // "StillCapMode"
    int openDialog = 1;     // "StillCapOpenDialog"
    int createFileName = 0; // "StillCapCreateFileName"
    int chkOverwrite = 1;   // "StillCapChkOverwrite"
    std::string openDir;    // "StillCapOpenDir"
    int fileType = 1;       // "StillCapFileType"
    static StillSettings Read();
    void Write() const;
    void WriteFolderAndType() const;
};

// What the dialog needs of the view.
struct StillSource {
    HWND owner = 0; // of the questions and messages
    // Two consecutive frames into the buffers; false when they were not taken.
    std::function<bool(BYTE* first, BYTE* second)> grabFramePair;
    // The view shows a 16:9 picture.
    std::function<bool()> wide;
};

class StillCaptureDialog : public ui::Dialog {
public:
    enum {
        IDD = 333,
        IDC_FILE = 1005,
        IDC_LARGE = 1050,
        IDC_SQUARE = 1051,
        IDC_FRAME = 1052,
        IDC_ODD = 1053,
        IDC_EVEN = 1054,
        IDC_NO_FILTER = 1055,
        IDC_MOTION = 1056,
        IDC_FULL = 1057,
        IDC_BROWSE = 1059,
        IDC_OPEN_DIALOG = 1060,
        IDC_AUTO_NAME = 1061,
        IDC_CONFIRM = 1062,
    };
    static constexpr const char* kNoMemory = "メモリが確保できません。";
    static constexpr const char* kWriteFailed = "ファイルの書き込みに失敗しました。";

    StillCaptureDialog(QWidget* parent, bool pal, StillSource source);
    ~StillCaptureDialog() override;

    // The command: the dialog when asked for, the name checked, then the
    // picture grabbed and saved.
    void Capture();
    const StillSettings& Settings() const { return settings_; }
    const std::string& FileName() const { return fileName_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnOK() override;

private:
    bool MakeBuffers();
    void FreeBuffers();
    void Browse();
    // Asks before an existing file is replaced; false when the command ends.
    bool ConfirmOverwrite();
    void EnableFilterButtons();
    void GrabAndSave();
    bool BuildPicture();

    bool pal_;
    int height_;
    StillSource source_;
    StillSettings settings_, working_;
    std::string fileName_;
    bool buffersReady_ = false;
    std::vector<BYTE> frameA_, frameB_, yuy2A_, yuy2B_, picture_;
    std::unique_ptr<FieldFilter> filter_;
};

// The name with ".bmp" in place of an extension the image library cannot write.
std::string WritableStillName(const std::string& name);
// The index (from 0) of the image library's file type pair whose patterns
// hold the name's extension; -1 when none does.
int StillFilterIndex(const std::string& name);

} // namespace kovideo
