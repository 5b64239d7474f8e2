// The library's exports: device creation, the configuration query and the
// board-information forwarders.
#include "binding.h"
#include "bixforward.h"
#include "famddevice.h"
#include "famdevice.h"
#include "kovadevice.h"
#include "nulldevice.h"

#include <new>

// Tries the device class that belongs to the bound record and falls back to NullHalDevice when no
// class matches or the board fails to open. The caller gets null only when memory runs out, and
// owns the object otherwise.
HalDevice* CreateDeviceObject(int)
{
    try {
        const int record = BoundRecord();
        if (record == kRecordFamilyD || record == kRecordFamilyE || record == kRecordKova) {
            try {
                if (record == kRecordFamilyD)
                    return new FamilyDHalDevice;
                return new KovaHalDevice;
            } catch (const KovaOpenFailure&) {
                // The fallback device tells the user.
            }
        }
        // Also reached after a KovaOpenFailure; none of the cases matches those records, so
        // control goes on to the fallback device.
        try {
            switch (record) {
            case kRecordFamilyA: return new FamilyAHalDevice;
            case kRecordFamilyB: return new FamilyBHalDevice;
            case kRecordFamilyC: return new FamilyCHalDevice;
            default: break;
            }
        } catch (const FamilyOpenFailure&) {
            // The fallback device tells the user.
        }
        return new NullHalDevice;
    } catch (const std::bad_alloc&) {
        // The outer handler also covers the allocation of the fallback device.
        return nullptr;
    }
}

int DeviceConfig() { return 1; }

DWORD BIXOpen(int reserved, const char* tag, const char** identity)
{
    return bixforward::Open(reserved, tag, identity);
}
DWORD BIXGetInformation(int item, DWORD* size, void* buffer) { return bixforward::GetInformation(item, size, buffer); }
DWORD BIXGetBoardInformation(DWORD a, DWORD b, DWORD c, DWORD d)
{
    return bixforward::GetBoardInformation(a, b, c, d);
}
DWORD BIXEnumBoard(int op, void* record) { return bixforward::EnumBoard(op, record); }
DWORD BIXGetVersion(DWORD* version, DWORD* reserved) { return bixforward::GetVersion(version, reserved); }
// Opens are not counted: one close unbinds the library for every user in the process until the
// next BIXOpen.
DWORD BIXClose(int reserved) { return bixforward::Close(reserved); }
