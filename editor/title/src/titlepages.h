// The title editor's pages: what they share (the sheet, the strip of
// commands of the Attributes and Color pages, OK and Cancel from within a
// page, relative spins) and the three pages.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/wintypes.h"

#include <QString>

#include <string>
#include <vector>

class CTextObj;

namespace koedit {

class CTextSetting;

// Ids of the shared strip.
enum TitleStripId : int {
    kIdGuideLine = 1147,
    kIdTitleBack = 1043,
    kIdScreenImage = 1152,
    kIdScreenBlack = 1153,
    kIdScreenWhite = 1154,
    kIdNew = 33070,
    kIdNewText = 1148,
    kIdNewImage = 33071,
    kIdCopy = 1149,
    kIdDelete = 1150,
    kIdPreview = 1146,
    kIdCenterV = 1158,
    kIdCenterH = 1160,
    kIdUp = 1156,
    kIdDown = 1157,
    kIdSwatch = 1049,
    kIdFirstGroup = 1155,
};

// A page's controls built at run time, kept for the page's life.
struct PageTemplate {
    std::vector<UiControlTemplate> controls;
    UiDialogTemplate dialog{};
    const UiDialogTemplate& Finish(int id, int width, int height, const char* caption);
    void Add(int kind, int id, int x, int y, int w, int h, const char* text = nullptr, int buddy = 0, DWORD flags = 0);
    // An edit with its spin and a label before it.
    void AddSpinEdit(int editId, int spinId, int x, int y, const char* label, int labelWidth = 44);
    // The strip of shared commands and the swatch, from y on.
    void AddStrip(int y);
};

class TitlePage : public ui::PropertyPage {
public:
    TitlePage(CTextSetting* sheet, const UiDialogTemplate& dialogTemplate);
    CTextSetting* Sheet() const { return sheet_; }
    void SetNeedsReload() { needsReload_ = true; }
    // Fills the controls from the current object.
    virtual void LoadControls() {}

protected:
    void OnOK() override;
    void OnCancel() override;
    bool OnCommand(int id, int code) override;
    void OnSetActive() override;
    // The shared strip's commands; true when id was one.
    bool StripCommand(int id);
    void SyncStrip();
    CTextObj* Object() const;
    int IntOf(int id) const;
    void SetInt(int id, long long value);
    void Check(int id, bool on);
    bool IsChecked(int id) const;
    // A relative spin's step; the spin goes back to 0.
    int TakeStep(int spinId, int position);
    void PrepareSpins(const std::vector<int>& spinIds);

    bool initialized_ = false;
    bool needsReload_ = false;
    // Set while the page writes its own controls.
    bool settingControls_ = false;

private:
    CTextSetting* sheet_;
};

// Picks the font list entries: one per face, or one per face and script.
struct FontEntry {
    QString text; // the face, in the all-fonts mode followed by " [script]"
    BYTE charSet = 0;
};
std::vector<FontEntry> EnumerateFonts(bool allFonts);
// The face part of an entry's text.
QString FaceOfEntry(const QString& text);

} // namespace koedit
