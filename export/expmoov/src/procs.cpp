// ExpMoov's table of export procedures.
#include "exportobject.h"

#include "platform/dialogs.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace expmoov {

namespace {

using quicktime::Put16;
using quicktime::Put32;

// 'yuv2' pictures of the record's size, named "コンポーネントビデオ".
Handle ImageDescription(int width, int height)
{
    // A null handle makes Open fail as a whole, so no later code has to cope with a missing
    // description.
    Handle h = QtNewHandle(86);
    if (!h)
        return nullptr;
    char* d = *h;
    Put32(d, 86);
    Put32(d + 4, QtType('y', 'u', 'v', '2'));
    Put16(d + 16, 1); // version
    Put16(d + 18, 1); // revision level
    Put32(d + 20, QtType('a', 'p', 'p', 'l'));
    Put32(d + 24, 512); // temporal quality
    Put32(d + 28, 512); // spatial quality
    Put16(d + 32, static_cast<std::uint16_t>(width));
    Put16(d + 34, static_cast<std::uint16_t>(height));
    // Both resolutions are 72 dpi in 16.16 fixed point: 0x48 is 72 in the upper half.
    Put32(d + 36, 0x480000);
    Put32(d + 40, 0x480000);
    // Two bytes per pixel, so 720 x 480 gives 691200.
    Put32(d + 44, static_cast<std::uint32_t>(width * height * 2));
    Put16(d + 48, 1); // frame count
    const char name[] = "コンポーネントビデオ";
    // A Pascal string in a 32-byte field: the length byte, then at most 31 bytes, ending just
    // before the depth at 82. sizeof counts the terminator, hence the - 1; in UTF-8 the ten
    // characters take 30 bytes, so none is cut.
    d[50] = static_cast<char>(std::min<std::size_t>(sizeof name - 1, 31));
    std::memcpy(d + 51, name, static_cast<unsigned char>(d[50]));
    Put16(d + 82, 16);     // depth
    Put16(d + 84, 0xFFFF); // colour table id -1
    return h;
}

// 16-bit little-endian stereo PCM at the rate.
Handle SoundDescription(DWORD rate)
{
    Handle h = QtNewHandle(36);
    if (!h)
        return nullptr;
    char* d = *h;
    Put32(d, 36);
    Put32(d + 4, QtType('s', 'o', 'w', 't'));
    Put16(d + 24, 2);
    Put16(d + 26, 16);
    // 16.16 fixed point, so the rate must stay below 65536: 48000 becomes 0xBB800000, which needs
    // all 32 bits of an unsigned value.
    Put32(d + 32, static_cast<std::uint32_t>(rate) << 16);
    return h;
}

// Open also calls this for an object it could not finish, so the sound component or a description
// may be null here.
void Free(ExportObject* o)
{
    QtCloseComponent(o->image);
    QtCloseComponent(o->sound);
    QtFreeHandle(o->imageDesc);
    QtFreeHandle(o->soundDesc);
    delete o;
}

// Builds the object that the other procedures take as their handle and that Close releases. On
// failure it frees what it has made so far and returns null. The record is kept by pointer, not
// copied.
ExportHandle Open(ExportRecord* record)
{
    if (!record || !record->callbacks || record->width == 0 || record->height == 0)
        return nullptr;
    auto* o = new ExportObject;
    o->record = record;
    o->width = static_cast<int>(record->width);
    o->height = static_cast<int>(record->height);
    o->image = QtOpenDefaultComponent(QtType('s', 'c', 'd', 'i'), QtType('i', 'm', 'a', 'g'));
    if (!o->image) {
        delete o;
        return nullptr;
    }
    SCSpatialSettings spatial{QtType('r', 'a', 'w', ' '), 0, 32, 1023};
    // Errors from the settings go to Keep and opening goes on; only a missing component or
    // description ends it from here.
    o->Keep(kLocPictureSpatial, static_cast<OSErr>(SCSetInfo(o->image, QtType('s', 'p', 't', 'l'), &spatial)));
    // The rate is 16.16 fixed point: 25 << 16 for PAL, and for NTSC 0x1D = 29 plus 0xF851 / 65536
    // = 0.97, so 29.97.
    SCTemporalSettings temporal{0, record->pal ? 25 << 16 : 0x001DF851, 0};
    o->Keep(kLocPictureTemporal, static_cast<OSErr>(SCSetInfo(o->image, QtType('t', 'p', 'r', 'l'), &temporal)));
    o->sound = QtOpenDefaultComponent(QtType('s', 'c', 'd', 'i'), QtType('s', 'o', 'u', 'n'));
    if (!o->sound) {
        Free(o);
        return nullptr;
    }
    std::uint32_t rate = static_cast<std::uint32_t>(record->sampleRate) << 16;
    std::int16_t size = 16;
    std::int16_t channels = 2;
    OSType compression = QtType('M', 'A', 'C', '6');
    o->Keep(kLocSoundRate, static_cast<OSErr>(SCSetInfo(o->sound, QtType('s', 's', 'r', 't'), &rate)));
    o->Keep(kLocSoundSize, static_cast<OSErr>(SCSetInfo(o->sound, QtType('s', 's', 's', 's'), &size)));
    o->Keep(kLocSoundChannels, static_cast<OSErr>(SCSetInfo(o->sound, QtType('s', 's', 'c', 'c'), &channels)));
    // A compressor this QuickTime lacks leaves its default ('sowt').
    SCSetInfo(o->sound, QtType('s', 's', 'c', 't'), &compression);
    o->outputPath = MoviePath(record->projectFileName ? record->projectFileName : "Untitled.dvc");
    o->imageDesc = ImageDescription(o->width, o->height);
    o->soundDesc = SoundDescription(record->sampleRate);
    if (!o->imageDesc || !o->soundDesc) {
        Free(o);
        return nullptr;
    }
    return o;
}

bool AskReplace(HWND parent, const std::string& path)
{
    char text[1024];
    std::snprintf(text, sizeof text, kReplaceQuestion, path.c_str());
    return MessageBox(parent, text, kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// Lets a model, not the object, take the user's changes and copies them over only once confirmed,
// so a refusal leaves the object as it was. Setup may then be called again: it starts from the
// last accepted path, but from the record's height.
BOOL Setup(ExportRecord* record, ExportHandle handle)
{
    auto& o = *static_cast<ExportObject*>(handle);
    SetupModel model(record->pal != 0, record->wide != 0, static_cast<int>(record->height), o.outputPath);
    // Without a display the dialog is confirmed as it opens.
    const bool confirmed = QApplication::instance()
                               ? RunSetupDialog(o, model)
                               : model.BeginExport([&](const std::string& p) { return AskReplace(record->parent, p); });
    if (!confirmed)
        return FALSE;
    o.width = model.width;
    o.height = model.height;
    o.outputPath = model.path;
    o.videoOn = model.video;
    o.soundOn = model.sound;
    o.replaceExisting = model.replaceExisting;
    return TRUE;
}

BOOL Prepare(ExportRecord*, ExportHandle) { return TRUE; }

// The movie goes into a file beside the chosen one, which it replaces only
// when it was written whole.
BOOL Export(ExportRecord* record, ExportHandle handle)
{
    auto& o = *static_cast<ExportObject*>(handle);
    // Clears what an earlier run left, so that the same handle can be exported again.
    o.cancelled = false;
    o.videoProgress = 0;
    o.soundProgress = 0;
    o.lastFetched = -1;
    // The same directory keeps both names on one file system, which rename needs.
    const std::string temporary = o.outputPath + ".part";
    const auto work = [&](const exportfeed::Pump& pump) { return ExportMovie(o, temporary, pump); };
    // Without a progress window the pump only reports whether the export was cancelled.
    int done = QApplication::instance() ? RunWithProgress(o, work) : work([&] { return !o.cancelled; });
    // A failed rename turns a finished movie into a failed export: the temporary file goes, and
    // the error is kept for the message below.
    if (done && std::rename(temporary.c_str(), o.outputPath.c_str()) != 0) {
        std::remove(temporary.c_str());
        o.Keep(kLocExport, kQtIoErr);
        done = 0;
    }
    // A cancel is the user's own wish and brings up no message.
    if (!done && !o.cancelled) {
        char text[256];
        if (o.result == kQtDiskFull)
            std::snprintf(text, sizeof text, "%s", kDiskFull);
        else
            std::snprintf(text, sizeof text, "%s (%d, %d)", kConversionFailed, o.location, o.result);
        MessageBox(record->parent, text, kCaption, MB_OK | MB_ICONSTOP);
    }
    return done ? TRUE : FALSE;
}

BOOL Finish(ExportRecord*, ExportHandle) { return TRUE; }

// The pointer is into the object's own string: it holds until Setup changes the path or Close
// deletes the object.
const char* OutputName(ExportRecord*, ExportHandle handle)
{
    return static_cast<ExportObject*>(handle)->outputPath.c_str();
}

const char* SecondName(ExportRecord*, ExportHandle) { return nullptr; }

BOOL Close(ExportRecord*, ExportHandle handle)
{
    Free(static_cast<ExportObject*>(handle));
    return TRUE;
}

} // namespace

} // namespace expmoov

// The initialisers go by position and must follow the member order of ExportProcTable. extern "C"
// gives the table an unmangled name for lookup by GetProcAddress, and external linkage, which a
// const object would otherwise lack.
extern "C" const ExportProcTable ExportProcs = {sizeof(ExportProcTable), expmoov::Open,       expmoov::Setup,
                                                expmoov::Prepare,        expmoov::Export,     expmoov::Finish,
                                                expmoov::OutputName,     expmoov::SecondName, expmoov::Close};
