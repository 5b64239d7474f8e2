// What the slide and wipe dialog tests share: the options page, a click on a
// control by id, and whether the preview shows both pictures mid-transition.
#pragma once

#include "lpxgui.h"

#include <QAbstractButton>
#include <QDialog>
#include <QImage>
#include <gtest/gtest.h>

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

} // namespace kova::transition_test
