/*
 * Opens the board through VPOpen once the service is ready, so a failed start is reported with its
 * log, not an error code.
 */
#include "kova/benchboard.h"

#include "kova/benchsupport.h"
#include "kovacore/kovaapi.h"
#include "platform/lasterror.h"

#include <string>

namespace kova::bench {

void OpenBoard(const kova::test::BoardService& service)
{
    if (!service.Ready())
        Fail("the board service did not start:\n" + service.ReadLog());
    if (!VPOpen(0))
        Fail("VPOpen failed: " + std::to_string(GetLastError()));
}

} // namespace kova::bench
