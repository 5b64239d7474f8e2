/*
 * Finds a clip's kind from its name alone by running down a table of extensions until one ends the
 * name; the file itself is never opened.
 */
#include "suite/clipkind.h"

#include <strings.h>

namespace koedit {

namespace {

struct KindEntry {
    // Holds one dot, at the front, so no two entries can match the same name.
    const char* extension; // with its dot
    ClipKind kind;
};

// Searched in order.
constexpr KindEntry kKinds[] = {
    {".AVI", kClipKindAvi},    {".WAV", kClipKindWave},   {".BMP", kClipKindStill},  {".DIB", kClipKindStill},
    {".JPG", kClipKindStill},  {".FPX", kClipKindStill},  {".TIF", kClipKindStill},  {".TGA", kClipKindStill},
    {".TARGA", kClipKindStill}, {".PSD", kClipKindStill}, {".RLE", kClipKindStill},  {".JPEG", kClipKindStill},
    {".JFIF", kClipKindStill}, {".PNTG", kClipKindStill}, {".PNT", kClipKindStill},  {".MAC", kClipKindStill},
    {".PNG", kClipKindStill},  {".PIC", kClipKindStill},  {".PCT", kClipKindStill},  {".PICT", kClipKindStill},
    {".QTIF", kClipKindStill}, {".QTI", kClipKindStill},  {".SGI", kClipKindStill},  {".RGB", kClipKindStill},
    {".VDA", kClipKindStill},  {".ICB", kClipKindStill},  {".VST", kClipKindStill},  {".TIFF", kClipKindStill},
    {".GIF", kClipKindStill},  {".CLR", kClipKindColor},  {".TDF", kClipKindTitle},  {".MPG", kClipKindMpeg},
    {".MPEG", kClipKindMpeg},  {".M2P", kClipKindMpeg},   {".M2V", kClipKindMpeg},   {".M2A", kClipKindMpeg},
    {".MPA", kClipKindMpeg},   {".MPV", kClipKindMpeg},   {".DAT", kClipKindMpeg},
};

} // namespace

ClipKind ClipKindOfPath(const std::string& path)
{
    for (const KindEntry& k : kKinds) {
        const std::string ext = k.extension;
        // The strict size test keeps the offset inside the string and refuses a bare extension:
        // ".bmp" has 4 characters, not more than 4, and ends as AVI, while "x.jpeg" fails .JPG and
        // then matches .JPEG from offset 1.
        if (path.size() > ext.size() && strcasecmp(path.c_str() + path.size() - ext.size(), ext.c_str()) == 0)
            return k.kind;
    }
    return kClipKindAvi;
}

} // namespace koedit
