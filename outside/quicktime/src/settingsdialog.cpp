// The standard compression settings dialogs: one list of choices.
#include "component.h"

#include "platform/ui/dialog.h"

#include <QApplication>
#include <QComboBox>

namespace {

constexpr int IDC_CHOICE = 100;

const UiControlTemplate kControls[] = {
    {UI_STATIC, -1, 10, 12, 90, 20, "Compressor:", nullptr, 0, 0},
    {UI_COMBO, IDC_CHOICE, 100, 10, 200, 26, nullptr, nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 120, 50, 85, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 215, 50, 85, 26, "Cancel", nullptr, 0, 0},
};

struct Choice {
    const char* text;
    OSType code;
};

// The order here is the order in the list, and OnOK uses the list's index to find the code.
const Choice kPictureChoices[] = {{"Component video (yuv2)", QtType('y', 'u', 'v', '2')},
                                  {"DV - NTSC", QtType('d', 'v', 'c', ' ')},
                                  {"DV - PAL", QtType('d', 'v', 'c', 'p')}};
const Choice kSoundChoices[] = {{"16-bit little-endian (sowt)", QtType('s', 'o', 'w', 't')},
                                {"16-bit big-endian (twos)", QtType('t', 'w', 'o', 's')}};

class SettingsDialog : public ui::Dialog {
public:
    // Only the pointer to the choices is kept, so the array must outlive the dialog; the ones
    // passed here are static.
    SettingsDialog(const UiDialogTemplate& t, const Choice* choices, int count, OSType current)
        : ui::Dialog(nullptr, t), choices_(choices), count_(count), current_(current)
    {
    }
    // Stays 0 unless OK is pressed, so it is read only after DoModal returned IDOK.
    OSType chosen = 0;

protected:
    bool OnInitDialog() override
    {
        auto* list = ItemAs<QComboBox>(IDC_CHOICE);
        for (int i = 0; i < count_; ++i) {
            list->addItem(choices_[i].text);
            // When no choice matches, as with a new picture component's 'raw ', the combo box
            // stays on its first entry, and pressing OK then selects 'yuv2'.
            if (choices_[i].code == current_)
                list->setCurrentIndex(i);
        }
        return true;
    }
    void OnOK() override
    {
        chosen = choices_[ItemAs<QComboBox>(IDC_CHOICE)->currentIndex()].code;
        ui::Dialog::OnOK();
    }

private:
    const Choice* choices_;
    int count_;
    OSType current_;
};

// noErr with *code changed when the user confirmed.
ComponentResult Request(const char* caption, const Choice* choices, int count, OSType* code)
{
    // Qt cannot create widgets without an application object, so a program without one gets the
    // same answer as a cancel, and *code is unchanged.
    if (!QApplication::instance())
        return kQtUserCanceled;
    const UiDialogTemplate t{0, 320, 90, caption, nullptr, kControls, static_cast<int>(std::size(kControls))};
    SettingsDialog dialog(t, choices, count, *code);
    if (dialog.DoModal() != IDOK)
        return kQtUserCanceled;
    *code = dialog.chosen;
    return kQtNoErr;
}

} // namespace

// Each component asks for its own kind of settings, whichever request it gets.
ComponentResult SCRequestImageSettings(ComponentInstance c)
{
    if (!c)
        return kQtNoComponent;
    // The component's own field is passed, so a confirmed choice takes effect at once, without
    // going through SCSetInfo. A subtype other than 'soun' gets the picture choices.
    if (c->subType == QtType('s', 'o', 'u', 'n'))
        return Request("Sound Settings", kSoundChoices, static_cast<int>(std::size(kSoundChoices)),
                       &c->soundCompression);
    return Request("Compression Settings", kPictureChoices, static_cast<int>(std::size(kPictureChoices)),
                   &c->spatial.codecType);
}

ComponentResult SCRequestSequenceSettings(ComponentInstance c) { return SCRequestImageSettings(c); }
