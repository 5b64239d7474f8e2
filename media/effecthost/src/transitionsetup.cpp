#include "media/effectengine.h"
#include "media/effectparam.h"
#include "media/scale.h"

#include "platform/bitmapinfo.h"
#include "zrcommon.h"
#include "zrsoftdv.h"

#include <memory>
#include <new>

int RunTransitionSetup(CEffectEngineDriver& driver, CEffectParam& record, LONG length, const std::string& name,
                       HWND parent, FrameFetchFn fetch)
{
    record.SetPreviewCallback(parent, fetch);
    TransitionFrame frame{};
    record.MakeTransitionFrame(frame);
    frame.total = length;
    // The record's pictures belong to the last render run and are gone by
    // now; the dialog needs none.
    frame.current = 0;
    frame.a = frame.b = frame.output = nullptr;

    // The dialog edits the plug-in's current block in place: keep a copy to
    // put back on Cancel.
    const int size = driver.GetParamSize(name);
    std::unique_ptr<BYTE[]> saved;
    if (size > 0) {
        saved.reset(new (std::nothrow) BYTE[size]);
        if (saved)
            driver.GetParams(name, saved.get());
    }
    if (record.GetBlock())
        driver.SetParams(name, record.GetBlock(), record.GetBlockSize());

    const int result = driver.RunSetup(name, &frame);
    if (result == 1) {
        record.SetName(name);
        if (size > 0) {
            if (BYTE* edited = new (std::nothrow) BYTE[size]) {
                driver.GetParams(name, edited);
                record.SetParamBlock(edited, static_cast<DWORD>(size));
            }
        }
    } else if (saved) {
        driver.SetParams(name, saved.get(), static_cast<DWORD>(size));
    }
    return result;
}

void DecodePreviewFrame(const BYTE* dvFrame, LONG lines, MyBmp* bitmap)
{
    if (!dvFrame || !bitmap || !bitmap->pixels || lines < 2)
        return;
    BITMAPINFOHEADER format{};
    format.biSize = sizeof format;
    format.biWidth = 720;
    format.biHeight = lines;
    format.biPlanes = 1;
    format.biBitCount = static_cast<WORD>(bitmap->bitsPerPixel);
    format.biCompression = bitmap->fourcc;
    format.biSizeImage = static_cast<DWORD>(lines) * 1440;
    if (bitmap->width == 720 && bitmap->height == lines) {
        SoftCodecDecodeDV(dvFrame, &format, bitmap->pixels);
        return;
    }
    // The shrink works on 4-byte pixels: a bitmap of any other depth would
    // be written past its lines.
    if (bitmap->bitsPerPixel != 32)
        return;
    std::unique_ptr<BYTE[]> full(new (std::nothrow) BYTE[static_cast<std::size_t>(720) * 4 * lines]);
    if (!full || SoftCodecDecodeDV(dvFrame, &format, full.get()) != 0)
        return;
    // Every second line: one field, so the preview shows no combing.
    BoxShrink(full.get(), 5760, 720, lines / 2, bitmap->pixels, bitmap->stride, bitmap->width, bitmap->height);
}
