// KoVideo's build of the jump dialog: the editor's dialog on template 334
// with its own control ids.
#pragma once

#include "suite/jumpdialogs.h"

namespace kovideo {

inline constexpr koedit::JumpDialogIds kJumpDialogIds{334, 1063, 1064, 1065, 1066};

} // namespace kovideo
