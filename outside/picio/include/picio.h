// picio: the image file library, over Qt's image classes. Still pictures
// are read as packed DIBs or as 32-bit pictures with alpha, and written from
// bottom-up RGB rows.
#pragma once

#include "platform/wintypes.h"

extern "C" {

// Starts the library: non-zero when ready. Calls nest; each start is ended
// by one IMG_Terminate.
BOOL IMG_Initialize();
void IMG_Terminate();
// A file dialog's filter texts, pairs of description and patterns separated
// by "|", patterns by ";". Kind 1: only the patterns of every readable
// format ("*.bmp;*.jpg;..."); kind 10: one pair per readable format, each
// ending in "|"; kind 14: a pair of every readable format followed by those
// of kind 10; kind 30: one pair per writable format. The text lives until
// IMG_Terminate; null before IMG_Initialize or for another kind.
const char* IMG_GetExtensionList(int kind);

// A picture: 32-bit pixels in the order B, G, R, A, the top row first, rows
// pitch bytes apart. A picture without alpha is opaque.
typedef struct IMG_Image {
    LONG width;
    LONG height;
    LONG pitch;
    BYTE* pixels;
} IMG_Image;

// An empty picture (0 x 0); null when memory runs out.
IMG_Image* IMG_Create();
// Replaces the picture with the file's; FALSE (the picture unchanged) when
// the file cannot be read.
BOOL IMG_Load(IMG_Image* image, const char* path);
// A copy with pixels of its own; null for null.
IMG_Image* IMG_Duplicate(const IMG_Image* image);
// Makes the picture width x height, transparent black; FALSE for a size
// below 0 or when memory runs out.
BOOL IMG_SetSize(IMG_Image* image, LONG width, LONG height);
// Resamples the whole source into the whole target at the target's size,
// alpha with it.
BOOL IMG_StretchARGB(IMG_Image* target, const IMG_Image* source);
void IMG_Destroy(IMG_Image* image);

// The file as a packed DIB: a 40-byte BITMAPINFOHEADER, then the rows
// bottom-up, each rounded up to 4 bytes. Only bitCount 24 is made. Null when
// the file cannot be read; freed with IMG_FreeDIB.
BYTE* IMG_Load_DIB(const char* path, int bitCount);
void IMG_FreeDIB(BYTE* dib);

// The type the library writes for a name's extension: its place (from 1)
// among the pairs of IMG_GetExtensionList(30); 0 when it cannot write it.
int IMG_GetQTFileType(const char* path, int flags);
// Writes a picture of width x height (bitCount 24: rows of B, G, R bottom-up,
// each rounded up to 4 bytes) as outWidth x outHeight in the type of the
// name's extension. FALSE when the type cannot be written, the arguments are
// wrong or the file cannot be written.
BOOL IMG_Save_RGB(const char* path, const BYTE* pixels, LONG width, LONG height, int bitCount, LONG outWidth,
                  LONG outHeight);

} // extern "C"
