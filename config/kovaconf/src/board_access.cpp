/*
 * Wraps the device library's adjustment calls, taking the result code from the last error straight
 * after each call, before anything else can replace it.
 */
#include "board_access.h"

#include "kovacore/kovaapi.h"
#include "platform/lasterror.h"

namespace kovaconf {

namespace {

KovaResult LastResult() { return static_cast<KovaResult>(GetLastError()); }

} // namespace

KovaResult GetAdjustment(std::uint32_t id, std::int32_t* value)
{
    const LONG read = KdvGetAdjustment(id);
    const KovaResult result = LastResult();
    // On failure *value keeps what it held.
    if (Succeeded(result))
        *value = static_cast<std::int16_t>(read);
    return result;
}

KovaResult SetAdjustment(std::uint32_t id, std::int32_t value)
{
    KdvSetAdjustment(id, value);
    return LastResult();
}

} // namespace kovaconf
