/*
 * Builds the version box from a form of sizes and ids: a title, three labelled values left without
 * text so that the caller can fill them by id, and an OK button.
 */
#include "suite/aboutbox.h"

namespace koedit {

std::unique_ptr<ui::Dialog> MakeAboutBox(QWidget* parent, const AboutBoxForm& form)
{
    // Values start at x 130, so the 140 leaves a right margin of 10 pixels: a width of 340 gives
    // 200 pixels.
    const int valueWidth = form.width - 140;
    const UiControlTemplate controls[] = {
        {UI_STATIC, -1, 16, 14, 300, 20, form.title, nullptr, 0, 0},
        {UI_STATIC, -1, 16, 44, 110, 20, "Memory:", nullptr, 0, 0},
        {UI_STATIC, form.memoryId, 130, 44, valueWidth, 20, nullptr, nullptr, 0, 0},
        {UI_STATIC, -1, 16, 68, 110, 20, "Free disk:", nullptr, 0, 0},
        {UI_STATIC, form.diskId, 130, 68, valueWidth, 20, nullptr, nullptr, 0, 0},
        {UI_STATIC, -1, 16, 92, 110, 20, "Capture time:", nullptr, 0, 0},
        {UI_STATIC, form.captureTimeId, 130, 92, valueWidth, 20, nullptr, nullptr, 0, 0},
        {UI_DEFBUTTON, IDOK, form.width / 2 - 40, 126, 80, 26, "OK", nullptr, 0, 0},
    };
    const UiDialogTemplate about = {
        100, form.width, 164, "Version Information", nullptr, controls, static_cast<int>(std::size(controls))};
    auto box = std::make_unique<ui::Dialog>(parent, about);
    box->setObjectName("AboutBox");
    return box;
}

} // namespace koedit
