// KoNavi's message texts by string id, and the failure messages built from
// "%1 <%2>" with the product name.
#pragma once

#include "platform/ui/strings.h"

#include <string>

namespace navi {

const ui::StringTable& NaviStrings();
// String 6090 with the text of id as %1 and string 6000 ("KOVA") as %2.
std::string FailureText(int id);
// Shows FailureText(id) in an OK box.
void ShowFailure(int id);

} // namespace navi
