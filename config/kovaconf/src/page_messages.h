// The messages both pages show.
#pragma once

#include "kovacore/kovaresult.h"

class QWidget;

namespace kovaconf {

// The board did not take a setting (or could not be read): the result code.
void ShowBoardError(QWidget* page, KovaResult result);
// The class library's message for an entry outside lowest..highest.
void ShowIntegerRange(QWidget* page, int lowest, int highest);

} // namespace kovaconf
