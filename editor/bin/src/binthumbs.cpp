// The bin items' pictures: a DV clip's decoded frame, a still fitted into
// the box, a title drawn and reduced, a colour clip's fill; and the rebuild
// after a project load.
#include "koedit/clipbinwindow.h"

#include "binshared.h"
#include "koedit/dib.h"
#include "koedit/titleclipfile.h"
#include "koedit/titlethumbnail.h"
#include "media/avithread.h"
#include "media/sndthread.h"
#include "platform/dialogs.h"
#include "suite/clipkind.h"
#include "suite/dvpicture.h"
#include "zrcommon.h"

#include <QPainter>


namespace koedit {

namespace {

// One DIF sequence is 150 blocks of 80 bytes.
constexpr std::size_t kSequenceBytes = 12000;

// The source-control pack at its standard place in each DIF sequence gets
// the code that shows one field twice, so thumbnails show no combing.
void ShowOneField(BYTE* frame, bool pal)
{
    // A 25 Mbit/s PAL frame has 12 sequences (144000 bytes), an NTSC frame 10 (120000), so the
    // buffer must hold at least that many bytes.
    const int sequences = pal ? 12 : 10;
    for (int s = 0; s < sequences; ++s) {
        BYTE* seq = frame + kSequenceBytes * s;
        // The place alternates between sequences: 248 is 3 blocks, a 3-byte block ID and one
        // 5-byte pack; 453 is 5 blocks, the ID and ten packs.
        const std::size_t header = s % 2 == 0 ? 453 : 248;
        // A sequence without this pack at the expected place is left as it is, so no other data is
        // overwritten.
        if (seq[header] == 0x61)
            seq[header + 3] = 0x1C;
    }
}

// A frame's picture drawn into a bitmap; 16:9 frames letterboxed on black.
void DrawFrameInto(QImage& bitmap, const QImage& picture, bool wide)
{
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!wide) {
        p.drawImage(bitmap.rect(), picture);
        return;
    }
    bitmap.fill(Qt::black);
    // For a 120 x 96 bitmap h is 67 and the picture starts at row 14, leaving black bars above and
    // below.
    const int h = bitmap.width() * 9 / 16;
    p.drawImage(QRect(0, (bitmap.height() - h) / 2, bitmap.width(), h), picture);
}

} // namespace

// The face colour fill makes whatever a picture doesn't cover blend into the bin's background.
QImage ClipBinWindow::NewBitmap(bool large) const
{
    QImage bitmap(large ? 120 : 60, large ? metrics_.largeHeight : metrics_.smallHeight, QImage::Format_RGB32);
    bitmap.fill(kBinFace);
    return bitmap;
}

// Needs m_reader to be open on the item's file already. The item's old pictures are replaced after
// frame n has been read and decoded, so a failure leaves them untouched.
bool ClipBinWindow::DrawAviThumbnails(BinItem& item, LONG n)
{
    std::vector<BYTE> frame(format_.FrameSize());
    if (!m_reader->GetFrame(n, frame.data()))
        return false;
    ShowOneField(frame.data(), format_.pal);
    QImage picture;
    if (!suite::FitPicture(picture, {720, format_.Lines()}) || !suite::DecodeDvPicture(frame.data(), picture))
        return false;
    const bool wide = m_reader->IsWide() == 1;
    item.large = NewBitmap(true);
    item.small = NewBitmap(false);
    DrawFrameInto(item.large, picture, wide);
    DrawFrameInto(item.small, picture, wide);
    return true;
}

bool ClipBinWindow::DrawStillThumbnails(BinItem& item)
{
    std::string error;
    const std::vector<BYTE> dib = LoadStillDib(item.path, error);
    const QImage image = dib.empty() ? QImage() : DibImage(dib.data());
    // An unreadable file and a bitmap that can't be converted end here alike; the loader's own
    // error text is preferred over the general message.
    if (image.isNull()) {
        Message(error.empty() ? CantReadMessage(item.path) : error, MB_OK);
        return false;
    }
    for (QImage* bitmap : {&item.large, &item.small}) {
        *bitmap = NewBitmap(bitmap == &item.large);
        QPainter p(bitmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(FitInBox(image.width(), image.height(), bitmap->width(), bitmap->height()), image);
    }
    return true;
}

void ClipBinWindow::DrawColorThumbnails(BinItem& item)
{
    for (QImage* bitmap : {&item.large, &item.small}) {
        *bitmap = NewBitmap(bitmap == &item.large);
        MyBmp* map = MyBmpAlloc(bitmap->width(), bitmap->height(), 32, MakeFourCC('R', 'G', 'B', 'Q'), 0);
        // Without memory for the map the item keeps the plain bitmap made just above.
        if (!map)
            continue;
        FillColorClip(map, item.color);
        // Rows are copied one at a time because the map's stride may differ from the bitmap's;
        // both hold 4 bytes per pixel.
        for (int y = 0; y < bitmap->height(); ++y)
            std::memcpy(bitmap->scanLine(y), map->pixels + static_cast<std::ptrdiff_t>(map->stride) * y,
                        static_cast<std::size_t>(bitmap->width()) * 4);
        MyBmpFree(map);
    }
}

bool ClipBinWindow::DrawTitleThumbnails(BinItem& item)
{
    TitleClip clip;
    const TitleFileResult read = ReadTitleClipFile(item.path, clip);
    // A file that can't be opened is reported as missing, any other failure as unreadable, and the
    // old pictures stay.
    if (read != TitleFileResult::ok) {
        Message(read == TitleFileResult::cannotOpen ? CantFindMessage(item.path) : CantReadMessage(item.path), MB_OK);
        return false;
    }
    item.large = DrawTitleThumbnail(*clip.title, 120, metrics_.largeHeight, kBinFace, format_.Lines());
    item.small = DrawTitleThumbnail(*clip.title, 60, metrics_.smallHeight, kBinFace, format_.Lines());
    return true;
}

// Besides redrawing, this pulls in and out points back into range for files that have become
// shorter. An item that fails doesn't stop the ones after it.
void ClipBinWindow::RebuildThumbnails()
{
    for (auto& owned : items_) {
        BinItem& item = *owned;
        switch (item.kind) {
        case kClipKindAvi:
            // The range checks and the drawing below use m_reader as ReadClip leaves it, so they
            // must follow this call.
            if (!ReadClip(item, item.path))
                break;
            // The unsigned comparison also catches negative values, since -1 becomes 4294967295.
            // In a clip of 100 frames, out 150 becomes 99 and in 120 becomes 0.
            if (static_cast<DWORD>(item.out) >= static_cast<DWORD>(m_reader->GetFrameCount()))
                item.out = m_reader->GetFrameCount() - 1;
            if (static_cast<DWORD>(item.in) >= static_cast<DWORD>(m_reader->GetFrameCount()))
                item.in = 0;
            DrawAviThumbnails(item, item.in);
            break;
        case kClipKindWave: {
            CSNDThread wave;
            if (wave.OpenWave(item.path)) {
                const LONG frames = wave.FrameCountOfWave();
                if (static_cast<DWORD>(item.out) >= static_cast<DWORD>(frames))
                    item.out = frames - 1;
                if (static_cast<DWORD>(item.in) >= static_cast<DWORD>(frames))
                    item.in = 0;
            }
            break;
        }
        case kClipKindStill: DrawStillThumbnails(item); break;
        case kClipKindColor: DrawColorThumbnails(item); break;
        case kClipKindTitle: DrawTitleThumbnails(item); break;
        default: break;
        }
    }
    (void)m_reader->Open("", FALSE); // only closes
    // RecalcLayout carries the current first row over, so it is reset beforehand to show the bin
    // from its start.
    layout_.firstRow = 0;
    RecalcLayout(false);
}

} // namespace koedit
