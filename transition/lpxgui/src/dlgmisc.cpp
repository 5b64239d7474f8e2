// Message boxes, the colour and file dialogs, button pictures, colour
// conversion for option colours, block tiling and debug text.
#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dialog.h"
#include "platform/dialogs.h"
#include "regvalues.h"
#include "resourceids.h"
#include "zrbmpint.h"
#include "zrcolor.h"

// The bitmap handle that callers hold by pointer. ZrItemSetBitmap and LpxGetBorderBitmap create it
// with new, and LpxDeleteBitmap is its matching release.
struct LpxBitmap {
    QImage image;
};

using namespace lpxgui;

namespace {

constexpr int kCustomColours = 16;

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF ToColorRef(const QColor &c)
{
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}

// This library's luma weights.
int ColorToY(int r, int g, int b)
{
    // The weights are 16.16 fixed point and add up to 65536, and 32768 rounds to nearest. Grey 128
    // therefore stays 128, while black and white are pulled in from 0 and 255 to 16 and 235.
    return std::clamp((19595 * r + 38470 * g + 7471 * b + 32768) >> 16, 16, 235);
}

} // namespace

extern "C" {

// The pattern may come from a module's string table, so the variable arguments must match the
// resource text. Clip counts characters but text is sized in bytes, so vsnprintf may cut a long
// message again.
int ZrDlgMessage(LpxWnd, UINT type, const void *caption, int captionId, const void *format, int formatId, ...)
{
    const QByteArray title = Clip(StringArgument(caption, captionId), 99).toUtf8();
    const QByteArray pattern = Clip(StringArgument(format, formatId), 1023).toUtf8();
    char text[1024];
    va_list args;
    va_start(args, formatId);
    std::vsnprintf(text, sizeof text, pattern.constData(), args);
    va_end(args);
    // The arguments are formatted before the lock is let go; only the message box runs without it.
    ParameterRelease release;
    return MessageBox(0, text, title.constData(), type);
}

// Returns the colour passed in when the user cancels, so a cancel looks the same as choosing the
// old colour again. A null custom leaves the dialog's custom colours alone; otherwise it must hold
// kCustomColours entries.
COLORREF ZrDlgSelectColor(LpxWnd owner, COLORREF colour, COLORREF *custom)
{
    for (int i = 0; custom && i < kCustomColours; ++i)
        QColorDialog::setCustomColor(i, ToQColor(custom[i]));
    QColorDialog dialog(ToQColor(colour), owner ? owner->window() : nullptr);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    int answer;
    {
        // The inner scope takes the lock back as soon as the dialog closes, before the caller's
        // custom table is written.
        ParameterRelease release;
        answer = dialog.exec();
    }
    // Copied back after a cancel too, since custom colours are edited independently of the answer.
    for (int i = 0; custom && i < kCustomColours; ++i)
        custom[i] = ToColorRef(QColorDialog::customColor(i));
    return answer == QDialog::Accepted ? ToColorRef(dialog.selectedColor()) : colour;
}

// path is both input and output: it names the file first proposed and receives the choice, so it
// needs room for 256 bytes. On a cancel it is left unchanged and the result is 0.
int ZrDlgSelectFile(LpxWnd, char *path, const char *filter, int filterIndex, const void *title, int titleId,
                    DWORD flags)
{
    FileDialogRequest request;
    request.open = true;
    request.title = Clip(StringArgument(title, titleId), 127).toStdString();
    request.filter = filter ? filter : "";
    request.fileName = path ? path : "";
    request.flags = flags;
    std::vector<std::string> chosen;
    int answer;
    {
        ParameterRelease release;
        answer = FileDialog(request, chosen);
    }
    if (answer != IDOK || chosen.empty() || !path)
        return 0;
    const std::size_t length = std::min<std::size_t>(chosen.front().size(), 255);
    std::memcpy(path, chosen.front().data(), length);
    path[length] = '\0';
    // The file dialog does not say which filter was in use at the end.
    return filterIndex + 1;
}

COLORREF LpxSelectColor(LpxWnd owner, COLORREF colour)
{
    // Kept between calls; the registry's copy wins when it can be read.
    static COLORREF table[kCustomColours] = {};
    static std::mutex tableLock;
    std::lock_guard lock(tableLock);
    std::uint8_t bytes[4 * kCustomColours];
    // A value that is missing or of another length is ignored, and the table keeps what the
    // previous call left in it, or zeros at first.
    if (RegReadValue(HKEY_LOCAL_MACHINE, kTessalyKey, kCustomColorsValue, bytes, sizeof bytes) == sizeof bytes)
        for (int i = 0; i < kCustomColours; ++i)
            table[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) |
                       (static_cast<COLORREF>(bytes[4 * i + 3]) << 24);
    const COLORREF chosen = ZrDlgSelectColor(owner, colour, table);
    // Each colour is stored as four bytes, lowest first: RGB(255, 128, 0) is 0x000080FF and
    // becomes FF 80 00 00.
    for (int i = 0; i < kCustomColours; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<std::uint8_t>(table[i] >> (8 * b));
    RegWriteValue(HKEY_LOCAL_MACHINE, kTessalyKey, kCustomColorsValue, bytes, sizeof bytes);
    return chosen;
}

// With a bitmapId other than -1 the pointer is a module and the result is a new bitmap that the
// caller must release. With -1 the pointer is itself the bitmap and comes back unchanged. The
// result does not tell whether a button took the picture.
LpxBitmap *ZrItemSetBitmap(LpxWnd dlg, int id, const void *moduleOrBitmap, int bitmapId)
{
    LpxBitmap *bitmap;
    if (bitmapId != -1) {
        const QPixmap loaded = ModuleBitmap(static_cast<const LpxModule *>(moduleOrBitmap), bitmapId);
        if (loaded.isNull())
            return nullptr;
        bitmap = new LpxBitmap{loaded.toImage()};
    } else {
        bitmap = const_cast<LpxBitmap *>(static_cast<const LpxBitmap *>(moduleOrBitmap));
    }
    DialogWindow *d = DialogWindow::From(dlg);
    if (auto *b = d ? dynamic_cast<QAbstractButton *>(d->Item(id)) : nullptr; b && bitmap) {
        b->setIcon(QPixmap::fromImage(bitmap->image));
        b->setIconSize(bitmap->image.size());
    }
    return bitmap;
}

void LpxFillBitmap(LpxBitmap *bitmap, COLORREF colour)
{
    if (!bitmap || bitmap->image.isNull())
        return;
    // The default pen outlines the top and left edges in black.
    QPainter painter(&bitmap->image);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(ToQColor(colour));
    // The rectangle is far larger than a swatch, so its right and bottom outline fall outside the
    // image.
    painter.drawRect(0, 0, 10000, 10000);
}

LpxBitmap *LpxGetBorderBitmap(void)
{
    const QPixmap swatch = ModuleBitmap(&LpxGuiModule(), kBitmapBorder);
    if (swatch.isNull())
        return nullptr;
    // A 32-bit format lets LpxFillBitmap paint on the image; QPainter cannot draw on an indexed
    // one.
    return new LpxBitmap{swatch.toImage().convertToFormat(QImage::Format_RGB32)};
}

void LpxDeleteBitmap(LpxBitmap *bitmap)
{
    delete bitmap;
}

// Packs Y, U, V or R, G, B from the high byte down, with RGB for a null bmp. COLORREF keeps red
// lowest, so pure red 0x0000FF becomes 0xFF0000.
DWORD LpxConvertColor(const MyBmp *bmp, COLORREF colour)
{
    const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
    if (bmp && bmp->fourcc == FOURCC_YUY2)
        return (static_cast<DWORD>(ColorToY(r, g, b)) << 16) | (static_cast<DWORD>(ColorToU(r, g, b)) << 8) |
               static_cast<DWORD>(ColorToV(r, g, b));
    return (static_cast<DWORD>(r) << 16) | (static_cast<DWORD>(g) << 8) | static_cast<DWORD>(b);
}

void LpxBlockDuplicate(MyBmp *bmp, int blockWidth, int blockHeight, DWORD flags)
{
    // A step of zero would keep the loops below from ending.
    if (blockWidth < 1 || blockHeight < 1)
        return;
    // The top row is filled first from the top-left block, because the second loop copies that
    // whole row downwards. With width 20 and blocks of 8, copies start at 8 and 16.
    for (int x = blockWidth; x < bmp->width; x += blockWidth)
        ZrBmpBlt(bmp, x, 0, blockWidth, blockHeight, bmp, 0, 0, static_cast<int>(flags));
    for (int y = blockHeight; y < bmp->height; y += blockHeight)
        ZrBmpBlt(bmp, 0, y, bmp->width, blockHeight, bmp, 0, 0, static_cast<int>(flags));
}

void lpxdprintf(const char *format, ...)
{
    char text[260];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "%s", text);
}

int lpxgprintf(const char *format, ...)
{
    char text[260];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it is not read as a new
    // format.
    return gprintf("%s", text);
}

} // extern "C"
