// A stand-in for the overlay library while the suite has none: a display
// without overlay support, so that the KOVA device binds and shows its
// picture by still painting only.
#include "platform/wintypes.h"

struct RECT;

extern "C" {

BOOL DDOpen(int) { return TRUE; }
BOOL DDClose(int) { return TRUE; }
BOOL DDCanOverlay(int* value, int)
{
    if (value)
        *value = 0;
    return TRUE;
}
BOOL DDGetInformation(void*, int) { return FALSE; }
BOOL DDSetColorKey(DWORD, DWORD, int) { return FALSE; }
void* DDGetSurfaceLinearAddress() { return nullptr; }
BOOL DDEnableOverlay(const RECT*, const RECT*, int) { return FALSE; }
BOOL DDCreateOverlay(HWND, int, int, int) { return FALSE; }
BOOL DDDestroyOverlay(int) { return TRUE; }
BOOL DDDisableOverlay(const RECT*, const RECT*, int) { return TRUE; }

} // extern "C"
