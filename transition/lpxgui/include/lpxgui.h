// LpxGui: the settings-dialog and bitmap library of the slide and wipe
// transitions.
//
// ZrBmp bitmaps and their drawing primitives, mapping with sub-pixel
// precision, compose through power maps, power-map shapes, key-frame progress
// curves, the transition settings dialog with its live preview, and the
// helpers through which option pages drive their controls.
//
// Every function that draws takes a MyBmp header: a ZrBmp is one, and a
// host's frame header may be passed in its place (only the pixels and stride
// fields are used to reach the pixels). Colours handed to the drawing
// functions are in the destination's own pixel form: 0x00RRGGBB for 32-bit
// formats, 0x00YYUUVV for "YUY2", a weight for "PWRW", an index for "RGB8";
// ZrBmpTranslateColor and LpxConvertColor turn a COLORREF into it.
//
// Field flags (ZRBMP_FIELD, ZRBMP_ODD): with ZRBMP_FIELD set only the lines y
// with (y & 1) == (flags & ZRBMP_ODD) are touched.
//
// The bitmap, compose, mapping and shape functions are reentrant: the two
// fields of one frame may be drawn from two threads at once. The dialog
// functions run on the GUI thread.
#pragma once

#include <cstdint>

#include "lpxdialog.h"
#include "platform/wintypes.h"
#include "transitionframe.h"
#include "zrcommon.h"

#define LPXGUI_API __attribute__((visibility("default")))

// An LpxGui bitmap: the MyBmp header and 16 reserved bytes, then (when
// ZrBmpCreate made it) the pixels. extra is the bitmap's BITMAPINFO block,
// built on first use by ZrBmpSetPalette or ZrBmpDisplay.
struct ZrBmp : MyBmp {
    std::uint8_t reserved[16];
};

// Field flags.
constexpr DWORD ZRBMP_ODD = 0x1;
constexpr DWORD ZRBMP_FIELD = 0x2;

// Operations of ZrBmpRect, ZrBmpLine and ZrBmpBlt (mode & 0x70 and above).
constexpr int ZRBMP_SET = 0;
constexpr int ZRBMP_OR = 16;
constexpr int ZRBMP_AND = 32;
constexpr int ZRBMP_XOR = 48;
constexpr int ZRBMP_ADD = 64;  // ZrBmpBlt, power maps: add weights (16-bit wrap)
constexpr int ZRBMP_SUB = 80;  // subtract weights (16-bit wrap)
constexpr int ZRBMP_MAX = 96;  // keep the larger weight

// ZrBmpPowerRect flags (besides the field flags).
constexpr DWORD ZRPOWER_MAX = 0x10;       // hard drawing: merge by maximum (0: add)
constexpr DWORD ZRPOWER_ZONE = 0x10000;   // draw the edge zone, with ZRPOWER_SOFT and/or ZRPOWER_ROUND
constexpr DWORD ZRPOWER_SOFT = 0x20000;   // the zone's weights follow a ramp
constexpr DWORD ZRPOWER_SMOOTH = 0x40000; // cosine ramps instead of linear ones
constexpr DWORD ZRPOWER_ROUND = 0x800000; // rounded corners

// A progress curve: 68 bytes, copied byte for byte into parameter blocks,
// the registry and the preset table.
struct KeyFrameCurve {
    std::uint8_t lastKey;  // index of the last key, 1 to 15
    std::uint8_t selected; // the key selected in the editor
    std::uint8_t flags;    // KEYFRAME_REVERSE
    std::uint8_t zero;
    std::uint32_t keys[16]; // time 0-9, progress 10-19, shape 20-23 (per mille); unused keys 0
};
static_assert(sizeof(KeyFrameCurve) == 68);

constexpr std::uint8_t KEYFRAME_REVERSE = 0x1;
constexpr int KEYFRAME_MAX_KEYS = 16;

enum KeyFrameShape : int {
    KEYFRAME_LINEAR = 0,
    KEYFRAME_SINE = 1,
    KEYFRAME_ACCELERATE = 2,
    KEYFRAME_DECELERATE = 3,
};

constexpr std::uint32_t MakeKeyFrameKey(int time, int progress, int shape)
{
    return (static_cast<std::uint32_t>(time) & 0x3FF) | ((static_cast<std::uint32_t>(progress) & 0x3FF) << 10) |
           ((static_cast<std::uint32_t>(shape) & 0xF) << 20);
}
constexpr int KeyFrameTime(std::uint32_t key) { return static_cast<int>(key & 0x3FF); }
constexpr int KeyFrameProgress(std::uint32_t key) { return static_cast<int>((key >> 10) & 0x3FF); }
constexpr int KeyFrameShapeOf(std::uint32_t key) { return static_cast<int>((key >> 20) & 0xF); }

// The default curve: two linear keys, (0, 0) and (1000, 1000), reverse off.
constexpr KeyFrameCurve DefaultKeyFrameCurve()
{
    KeyFrameCurve c{};
    c.lastKey = 1;
    c.keys[1] = MakeKeyFrameKey(1000, 1000, KEYFRAME_LINEAR);
    return c;
}

// A plug-in's preview renderer. pos < 0 begins a preview run (first is the
// TransitionFrame, dst the output bitmap: it gives the preview size and has
// field mode 0); pos >= total ends it; first NULL does nothing; otherwise
// renders the transition from first (a ZrBmp) to second at pos of total into
// dst. The result is ignored.
//
// While the preview runs, the dialog's controls change the parameter block
// only between two calls of the renderer: a call always sees a whole block.
using PreviewRenderFn = int (*)(void *first, ZrBmp *second, ZrBmp *dst, int pos, int total);

// One tab of the settings dialog; an array ends with a descriptor whose
// module is NULL.
struct TabDescriptor {
    union {
        const LpxModule *module; // holds the page's template
        LpxWnd page;             // the page, once created
    };
    int templateId;
    const LpxModule *titleModule;
    int titleId; // at most 49 characters of the title are used
    LpxDlgProc procedure;
    LPARAM parameter; // WM_INITDIALOG's lParam
};

// LpxSetDefaultTab kinds.
constexpr int LPX_TAB_TILE = 1;     // parameter: LpxTileRecord*
constexpr int LPX_TAB_KEYFRAME = 2; // parameter: KeyFrameCurve** (a variable holding the curve's address)

// The tile tab's record, as LpxAddTilePanel takes its arguments.
struct LpxTileRecord {
    WORD *counts; // tiles across, tiles down
    int maxX;
    int maxY;
};

// Preview flags (the byte at offset 4 of a parameter block).
constexpr BYTE LPX_PREVIEW_VIDEO = 0x1;    // video frames instead of letter cards
constexpr BYTE LPX_PREVIEW_ACTUAL = 0x2;   // play at the actual duration
constexpr BYTE LPX_PREVIEW_OVERSCAN = 0x4; // show the over-scan marks

// Room that option pages and panels have in the settings dialog, in pixels.
constexpr int LPX_PAGE_WIDTH = 360;
constexpr int LPX_PAGE_HEIGHT = 270;
constexpr int LPX_TILE_PANEL_WIDTH = 170;
constexpr int LPX_TILE_PANEL_HEIGHT = 60;
constexpr int LPX_CENTER_PANEL_WIDTH = 200;
constexpr int LPX_CENTER_PANEL_HEIGHT = 60;

extern "C" {

// ---- Bitmaps ----

// A new bitmap (pixels not cleared); NULL when memory is short or the format
// is not one of "RGB8", "YUY2", "PWRW", "RGBT", "150T", "RGBQ", "150Q",
// "RSTC", "SFRQ", or the size is not positive.
LPXGUI_API ZrBmp *ZrBmpCreate(int width, int height, DWORD fourcc, int fieldMode);
// NULL is ignored. Only for bitmaps made by ZrBmpCreate.
LPXGUI_API void ZrBmpDestroy(ZrBmp *bmp);
LPXGUI_API void *ZrBmpPointer(const MyBmp *bmp, int x, int y);
// Clears all bytes, or with ZRBMP_FIELD the lines of one field.
LPXGUI_API void ZrBmpClear(MyBmp *bmp, DWORD flags);
// "RGB8" bitmaps made by ZrBmpCreate: palette entry index (0-255) becomes
// colour (0x00RRGGBB). Unset entries are black.
LPXGUI_API void ZrBmpSetPalette(ZrBmp *bmp, int index, DWORD colour);
// Draws lines startScan .. of the bitmap (from column srcX) at (x, y), w x h,
// with the painter; "RGB8" through its palette, "RGBQ" as it is. Returns the
// number of lines drawn (0 for other formats).
LPXGUI_API int ZrBmpDisplay(QPainter *dc, int x, int y, int w, int h, ZrBmp *bmp, int srcX, int startScan);
// COLORREF 0x00BBGGRR to 0x00RRGGBB.
LPXGUI_API DWORD ZrBmpTranslateColor(const MyBmp *bmp, COLORREF colour);
// Clipped rectangle: "RGBQ" op 0 sets value, "PWRW" op 0 sets the weight,
// "RGB8" op 16 ORs, op 32 ANDs the low byte; other pairs do nothing.
LPXGUI_API void ZrBmpRect(MyBmp *bmp, int x, int y, int w, int h, DWORD value, int op);
// "RGB8" only: mode & 0x70 is set, OR, AND or XOR; the end point is not drawn;
// both ends must lie inside the bitmap.
LPXGUI_API void ZrBmpLine(MyBmp *bmp, int x0, int y0, int x1, int y1, DWORD value, int mode);
// All source bytes, or with ZRBMP_FIELD the lines of one field.
LPXGUI_API void ZrBmpCopy(MyBmp *dst, const MyBmp *src, DWORD flags);
// Clipped transfer; mode: field flags | operation (0-48 copy, ZRBMP_ADD,
// ZRBMP_SUB, ZRBMP_MAX onto power maps).
LPXGUI_API void ZrBmpBlt(MyBmp *dst, int dx, int dy, int w, int h, const MyBmp *src, int sx, int sy, int mode);
// The processor level that chooses the inner loops, measured once at load:
// 0 plain loops, 1 vector compose loops, 2 and 3 also streaming field clears
// and the prefetching "YUY2" colour compose.
LPXGUI_API int LpxGetCpuType(void);

// ---- Mapping, compose, shapes ----

// Draws the source rectangle (sx, sy, sw, sh) into the destination rectangle
// (dx, dy, dw, dh), in pixels: a shift when the sizes are equal, a box
// filter otherwise. Power maps choose the mode: none: coverage copy
// ("PWRW", "RGB8"); destination: accumulate ("RGBQ", "YUY2"); source:
// overlay with opacity flags >> 16 (4096 opaque; "RGBQ" same size only,
// "YUY2"); both: element copy ("RGBQ"). Field flags select the destination
// lines; bit 0 also picks the field of an interlaced source. Rectangles must
// lie inside the pictures.
LPXGUI_API void ZrBmpMap(MyBmp *dst, MyBmp *dstPower, float dx, float dy, float dw, float dh, const MyBmp *src,
                         const MyBmp *srcPower, float sx, float sy, float sw, float sh, DWORD flags);
// dst = (first * (4096 - p) + second * p) / 4096 on "RGBQ", "150Q", "SFRQ" and
// "YUY2" destinations. flags: ZRBMP_FIELD every second line; bit 0 starts at line 1.
// The pictures share the destination's size and stride; the map is read with its own.
LPXGUI_API void ZrBmpCompose(MyBmp *dst, const MyBmp *second, const MyBmp *power, const MyBmp *first, DWORD flags);
// With an outer map: the second picture inside the inner map, the colour in the
// band where the outer map exceeds it, the first picture outside the outer map.
// Without (outerPower NULL, first unused): dst = second * p + colour * (4096 - p).
// dst may be first or second. colour is in the destination's pixel form.
LPXGUI_API void ZrBmpComposeColor(MyBmp *dst, const MyBmp *second, const MyBmp *innerPower,
                                  const MyBmp *outerPower, DWORD colour, const MyBmp *first, DWORD flags);
// Draws [x, x + w) x [y, y + h) into a power map (ZRPOWER_* and field flags);
// edgeX, edgeY are the soft zone's widths or the corner radii.
LPXGUI_API void ZrBmpPowerRect(MyBmp *map, float x, float y, float w, float h, float edgeX, float edgeY,
                               DWORD flags);
// Rewrites every line of the map (or of one field) with a circle's weights;
// line y spans [y * aspect, (y + 1) * aspect) in pixel widths. softWidth <= 0:
// a hard edge; otherwise a rim ramping down to 0 at radius (ZRPOWER_SMOOTH: cosine).
LPXGUI_API void ZrBmpPowerCircle(MyBmp *map, float cx, float cy, float radius, float softWidth, float aspect,
                                 DWORD flags);

// ---- Key-frame curves ----

// Progress (0.0 to 1.0) of the curve at position of total (0 <= position <=
// total, total > 0).
LPXGUI_API double LpxGetProgressValue(const KeyFrameCurve *curve, int position, int total);
// TRUE when the curve holds 2 to 16 keys with times rising strictly from 0 to
// 1000, progress values 0 to 1000 and segment shapes 0 to 3: what the editor
// keeps. Curves read from files or the registry are checked with it.
LPXGUI_API BOOL LpxIsValidKeyFrameCurve(const KeyFrameCurve *curve);

// ---- The settings dialog ----

// Modal settings dialog: caption string captionId of module, the tabs'
// pages, a live preview through render, the preview flags byte that its
// check boxes edit. 1 for OK, 0 for Cancel (the pages' changes stay; the
// host restores its copy of the block).
LPXGUI_API int LpxConfigDialog(TransitionFrame *frame, const LpxModule *module, int captionId, TabDescriptor *tabs,
                               PreviewRenderFn render, BYTE *flags);
// Fills a descriptor with a standard tab (LPX_TAB_TILE, LPX_TAB_KEYFRAME);
// returns the descriptor.
LPXGUI_API TabDescriptor *LpxSetDefaultTab(TabDescriptor *descriptor, int kind, LPARAM parameter);
// Embeds the tile panel at the placeholder control: counts[0] 1..maxX across,
// counts[1] 1..maxY down. One tile panel is live at a time.
LPXGUI_API LpxWnd LpxAddTilePanel(LpxWnd page, int placeholderId, WORD *counts, int maxX, int maxY);
// Embeds the centre panel: point[0], point[1] in per mille of the picture,
// also dragged on the preview.
LPXGUI_API LpxWnd LpxAddCenterPanel(LpxWnd page, int placeholderId, WORD *point);
// Draws the centre mark into a 32-bit bitmap at (x, y) per mille.
LPXGUI_API void LpxSetCenterMark(MyBmp *bitmap, int x, int y);
// The colour chooser with the stored custom colours; the chosen colour, or
// colour when cancelled.
LPXGUI_API COLORREF LpxSelectColor(LpxWnd owner, COLORREF colour);
// Paints the bitmap with the colour, its top row and left column black.
LPXGUI_API void LpxFillBitmap(LpxBitmap *bitmap, COLORREF colour);
// A new 81 x 34 swatch bitmap for border-colour buttons; free it with LpxDeleteBitmap.
LPXGUI_API LpxBitmap *LpxGetBorderBitmap(void);
LPXGUI_API void LpxDeleteBitmap(LpxBitmap *bitmap);

// A modal dialog from a module's template, run by its dialog procedure: the
// result given to LpxEndDialog; -1 when no dialog can be made (no
// application object, or no such template).
LPXGUI_API int LpxDialogBox(const LpxModule *module, int templateId, LpxWnd owner, LpxDlgProc procedure,
                            LPARAM parameter);
LPXGUI_API void LpxEndDialog(LpxWnd dlg, int result);

// ---- Dialog-control helpers ----
// dlg is a dialog (or page) window, id a control id. A string argument is a
// pair (module or text, string id): with an id other than -1 the text is
// string id of the module, otherwise the first argument is the text itself.

// String id of the module in the user's language, cut to size - 1 bytes;
// the length copied, 0 when the string does not exist.
LPXGUI_API int LpxLoadString(const LpxModule *module, int id, char *buffer, int size);

LPXGUI_API LpxWnd ZrItemGetHandle(LpxWnd dlg, int id);
LPXGUI_API void ZrItemSetText(LpxWnd dlg, int id, const char *text);
// At most size - 1 bytes; the length copied.
LPXGUI_API int ZrItemGetText(LpxWnd dlg, int id, char *buffer, int size);
// At most 1024 characters.
LPXGUI_API void ZrItemPrintf(LpxWnd dlg, int id, const char *format, ...) __attribute__((format(printf, 3, 4)));
LPXGUI_API void ZrItemSetIcon(LpxWnd dlg, int id, const LpxModule *module, int iconId);
// bitmapId other than -1: the bitmap of the module, made anew (the caller
// frees it); -1: moduleOrBitmap is an LpxBitmap. The button shows a copy.
LPXGUI_API LpxBitmap *ZrItemSetBitmap(LpxWnd dlg, int id, const void *moduleOrBitmap, int bitmapId);
LPXGUI_API void ZrItemSetFocus(LpxWnd dlg, int id);
LPXGUI_API void ZrItemRedraw(LpxWnd dlg, int id);
LPXGUI_API void ZrItemEnable(LpxWnd dlg, int id, BOOL enable);
// Client width and height.
LPXGUI_API void ZrItemGetSize(LpxWnd dlg, int id, std::int32_t size[2]);
// The cursor relative to the control's client area; non-zero inside it.
LPXGUI_API BOOL ZrItemGetMousePos(LpxWnd dlg, int id, std::int32_t point[2]);
LPXGUI_API void ZrItemCenterWindow(LpxWnd window);
LPXGUI_API void ZrItemInitProgress(LpxWnd dlg, int id);
LPXGUI_API void ZrItemSetProgress(LpxWnd dlg, int id, int position);
// A modeless child dialog placed on the placeholder's top-left corner, shown.
LPXGUI_API LpxWnd ZrItemAddChild(LpxWnd dlg, int placeholderId, const LpxModule *module, int templateId,
                                 LpxDlgProc procedure, LPARAM parameter);
// Appends a tab and its page (hidden) under the tab row; the page window.
LPXGUI_API LpxWnd ZrItemAddTab(LpxWnd dlg, int tabId, const char *title, const LpxModule *module, int templateId,
                               LpxDlgProc procedure, LPARAM parameter);
LPXGUI_API int ZrItemGetTab(LpxWnd dlg, int id);
LPXGUI_API void ZrItemSetTab(LpxWnd dlg, int id, int index);
// notification NULL or TCN_SELCHANGE: shows the selected tab's page.
LPXGUI_API void ZrItemSwitchTab(LpxWnd dlg, int id, const LpxNotifyHeader *notification);
LPXGUI_API void ZrItemSetRadio(LpxWnd dlg, int firstId, int lastId, int checkedId);
LPXGUI_API void ZrItemSetCheck(LpxWnd dlg, int id, int state);
LPXGUI_API int ZrItemGetCheck(LpxWnd dlg, int id);
LPXGUI_API void ZrItemInitCombo(LpxWnd dlg, int id);
LPXGUI_API int ZrItemAddCombo(LpxWnd dlg, int id, const void *moduleOrText, int stringId);
LPXGUI_API void ZrItemSetComboIndex(LpxWnd dlg, int id, int index);
LPXGUI_API int ZrItemGetComboIndex(LpxWnd dlg, int id);
// At most size - 1 bytes; the length copied, -1 for no such entry.
LPXGUI_API int ZrItemGetComboText(LpxWnd dlg, int id, int index, char *buffer, int size);
LPXGUI_API void ZrItemSetComboData(LpxWnd dlg, int id, int index, LPARAM value);
LPXGUI_API LPARAM ZrItemGetComboData(LpxWnd dlg, int id, int index);
LPXGUI_API void ZrItemInitList(LpxWnd dlg, int id);
LPXGUI_API int ZrItemAddList(LpxWnd dlg, int id, const void *moduleOrText, int stringId);
LPXGUI_API void ZrItemDeleteList(LpxWnd dlg, int id, int index);
LPXGUI_API void ZrItemSetListIndex(LpxWnd dlg, int id, int index);
LPXGUI_API int ZrItemGetListIndex(LpxWnd dlg, int id);
LPXGUI_API int ZrItemGetListText(LpxWnd dlg, int id, int index, char *buffer, int size);
LPXGUI_API void ZrItemSetListData(LpxWnd dlg, int id, int index, LPARAM value);
LPXGUI_API LPARAM ZrItemGetListData(LpxWnd dlg, int id, int index);
// Numeric edit: a spin and its buddy edit. The value is position x step;
// decimals -n shows n decimal places, n > 0 the value x 10^n.
LPXGUI_API void ZrItemInitNumber(LpxWnd dlg, int spinId, int minimum, int maximum, int step, int decimals,
                                 int value);
// On an edit's EN_CHANGE or EN_KILLFOCUS (command = WM_COMMAND's wParam): the
// value typed, moved into the spin; a value out of range keeps the old one.
LPXGUI_API int ZrItemEditNumber(LpxWnd dlg, WPARAM command);
// On a spin's WM_VSCROLL: rewrites the buddy from the position; 0 when the
// spin was not set up by ZrItemInitNumber.
LPXGUI_API int ZrItemSpinNumber(LpxWnd dlg, LpxWnd spin);
LPXGUI_API void ZrItemSetNumber(LpxWnd dlg, int editId, int steps);
LPXGUI_API void ZrItemInitSlider(LpxWnd dlg, int id, int minimum, int maximum, int position);
LPXGUI_API int ZrItemGetSlider(LpxWnd dlg, int id);
LPXGUI_API void ZrItemSetSlider(LpxWnd dlg, int id, int position);
// A message box (MB_* type); the button pressed.
LPXGUI_API int ZrDlgMessage(LpxWnd owner, UINT type, const void *caption, int captionId, const void *format,
                            int formatId, ...);
// The colour dialog with 16 custom colours (kept in custom); the chosen
// colour, or colour when cancelled.
LPXGUI_API COLORREF ZrDlgSelectColor(LpxWnd owner, COLORREF colour, COLORREF *custom);
// Open-file dialog; path holds 256 bytes. 0 on cancel, else the chosen
// filter's 1-based index with the path in path.
LPXGUI_API int ZrDlgSelectFile(LpxWnd owner, char *path, const char *filter, int filterIndex, const void *title,
                               int titleId, DWORD flags);
// COLORREF as a pixel value of the bitmap's format.
LPXGUI_API DWORD LpxConvertColor(const MyBmp *bmp, COLORREF colour);
// Repeats the top-left block over the whole bitmap (ZrBmpBlt with flags).
LPXGUI_API void LpxBlockDuplicate(MyBmp *bmp, int blockWidth, int blockHeight, DWORD flags);
// Debug text (to stderr), at most 259 characters. Not named dprintf: that
// would take the place of the C library's dprintf(fd, ...).
LPXGUI_API void lpxdprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Debug text "on the screen": as zrcommon's gprintf; returns the line position.
LPXGUI_API int lpxgprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // extern "C"
