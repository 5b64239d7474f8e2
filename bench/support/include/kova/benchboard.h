// The board a bench captures from or plays to, on a private board service.
#pragma once

#include "kova/testsupport.h"

namespace kova::bench {

// Fails unless the service started and the device library opens the board
// on it.
void OpenBoard(const kova::test::BoardService& service);

} // namespace kova::bench
