// What the slide and wipe dialog tests share: the options page, a click on a
// control by id, whether the preview shows both pictures mid-transition, and
// a fixture that drives a plug-in's dialog as a host does.
#pragma once

#include "lpxgui.h"
#include "transitiontest.h"

#include <QAbstractButton>
#include <QDialog>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kova::transition_test {

constexpr int kDialogOk = 1;
constexpr int kDialogCancel = 2;
constexpr int kPreviewControl = 1009;

// The options page is the dialog's first page.
inline QWidget* OptionsPage(QDialog* dialog)
{
    auto pages = dialog->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    return pages.isEmpty() ? nullptr : pages.front();
}

inline void Click(QWidget* dialog, int id)
{
    auto* button = qobject_cast<QAbstractButton*>(ZrItemGetHandle(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// Mid-transition the preview shows much of both letter cards: A's cyan and
// B's yellow.
inline bool PreviewMixes(QDialog* dialog)
{
    QImage shot = ZrItemGetHandle(dialog, kPreviewControl)->grab().toImage();
    int a = 0, b = 0, all = 0;
    for (int y = 2; y < shot.height() - 2; y += 4) {
        for (int x = 2; x < shot.width() - 2; x += 4, ++all) {
            QRgb p = shot.pixel(x, y) & 0xFFFFFF;
            a += p == 0x00FFFF;
            b += p == 0xFFFF00;
        }
    }
    return a > all / 5 && b > all / 5;
}

// One choice on a variant's options page.
struct PageEdit {
    int control; // clicked on the options page
    int offset;  // the byte it changes
    BYTE value;  // to this
};

class PluginDialogTest : public ::testing::Test {
protected:
    explicit PluginDialogTest(const char* name) : plugin { name } {}

    void SetUp() override
    {
        ASSERT_TRUE(plugin.Loaded());
        EditorFrame(frame, 480, 30);
    }

    // The host's side: 11 to keep a copy, 21, then 12 with the copy on Cancel.
    int RunDialog(int variant, const std::function<void(QDialog*)>& drive, std::vector<BYTE>* afterCancel = nullptr)
    {
        std::vector<BYTE> kept = plugin.Block(variant);
        int result = RunSetup(plugin, variant, frame, drive);
        if (!result) {
            if (afterCancel)
                *afterCancel = plugin.Block(variant);
            plugin.SetBlock(variant, kept);
        }
        return result;
    }

    // Variant v's edit clicked and OK pressed: the block changed in that byte
    // only. Screenshots go by `shotPrefix` and the variant.
    void ExpectOkKeepsEdits(const PageEdit* edits, int variants, const std::string& shotPrefix)
    {
        std::vector<std::string> names = plugin.Names();
        for (int v = 0; v < variants; ++v) {
            std::vector<BYTE> before = plugin.Block(v);
            const PageEdit& edit = edits[v];
            int result = RunDialog(v, [&](QDialog* dialog) {
                EXPECT_EQ(dialog->windowTitle().toStdString(), names[v].substr(8));
                QWidget* page = OptionsPage(dialog);
                ASSERT_NE(page, nullptr);
                Click(page, edit.control);
                ASSERT_TRUE(PumpUntil([&] { return PreviewMixes(dialog); }));
                SaveScreenshot(dialog, shotPrefix + "-" + std::to_string(v));
                Click(dialog, kDialogOk);
            });
            EXPECT_EQ(result, 1) << v;
            std::vector<BYTE> after = plugin.Block(v);
            EXPECT_EQ(after[edit.offset], edit.value) << v;
            after[edit.offset] = before[edit.offset];
            EXPECT_EQ(after, before) << v;
            plugin.SetBlock(v, before);
        }
    }

    Plugin plugin;
    TransitionFrame frame;
};

} // namespace kova::transition_test
