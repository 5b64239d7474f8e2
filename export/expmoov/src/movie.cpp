// The export: QuickTime's movie exporter on a thread of its own, fed by the
// two data procedures with the host's pictures and audio, which the
// exporting thread fetches for it.
#include "exportobject.h"

#include "avencode/pixels.h"

#include <cstring>

namespace expmoov {

namespace {

// Registers a data source for each enabled track with a movie exporter component, which then pulls
// pictures and sound through callbacks. The ExportObject is their shared refcon: they read the
// track IDs, descriptions and feed from it and write progress back. The feed pointer is set just
// around Run, so GetPicture and GetSound depend on being called within it. In ExportMovie, err
// carries the first failure past the later steps to the common clean-up.
constexpr OSType kVideo = QtType('v', 'i', 'd', 'e');
constexpr OSType kSound = QtType('s', 'o', 'u', 'n');

// Tells the tracks apart by the IDs stored when the sources were added. Compression settings come
// from the sound and image components and their results are kept; anything else gets kQtParamErr,
// which is not kept and so leaves the last result alone.
OSErr GetProperty(void* refcon, std::int32_t trackID, OSType property, void* value)
{
    auto& o = *static_cast<ExportObject*>(refcon);
    if (trackID == o.soundTrack && (property == QtType('c', 'd', 'e', 'c') || property == QtType('s', 's', 'c', 'c') ||
                                    property == QtType('s', 's', 'c', 't') || property == QtType('s', 's', 'r', 't') ||
                                    property == QtType('s', 's', 's', 's')))
        return o.Keep(kLocSoundProperty, static_cast<OSErr>(SCGetInfo(o.sound, property, value)));
    if (trackID == o.videoTrack) {
        // Sizes are 16.16 fixed-point numbers: 720 becomes 720 << 16 = 47185920. This is the
        // output size, while GetPicture delivers pictures of the record's size.
        if (property == QtType('w', 'd', 't', 'h') || property == QtType('h', 'e', 'g', 't')) {
            *static_cast<Fixed*>(value) = (property == QtType('w', 'd', 't', 'h') ? o.width : o.height) << 16;
            return kQtNoErr;
        }
        if (property == QtType('c', 'd', 'e', 'c') || property == QtType('d', 'r', 'a', 't') ||
            property == QtType('s', 'p', 't', 'l') || property == QtType('t', 'p', 'r', 'l'))
            return o.Keep(kLocPictureProperty, static_cast<OSErr>(SCGetInfo(o.image, property, value)));
    }
    return kQtParamErr;
}

OSErr GetPicture(void* refcon, MovieExportGetDataParams* p)
{
    auto& o = *static_cast<ExportObject*>(refcon);
    const ExportRecord& r = *o.record;
    // The length of a frame in the track's time scale: 1 of 25 for PAL, otherwise 100 of 2997,
    // which is 29.97 frames a second.
    const TimeValue unit = r.pal ? 1 : 100;
    // At least 1, to avoid dividing by zero. With 101 frames, time 5000 at unit 100 is frame 50,
    // and 50 * 8192 / 100 = 4096, half way.
    const long long last = r.frameCount > 1 ? r.frameCount - 1 : 1;
    o.videoProgress = static_cast<long long>(p->requestedTime) / unit * Progress::kWhole / last;
    if (o.cancelled)
        return kQtAborted;
    if (p->requestedTime < 0 || static_cast<long long>(p->requestedTime) >= static_cast<long long>(r.frameCount) * unit)
        return kQtEndOfData;
    const long n = p->requestedTime / unit;
    // Each frame is fetched once; a frame asked for again keeps its picture.
    if (n > o.lastFetched) {
        o.picture = o.feed->Picture(static_cast<unsigned>(n));
        // No picture after a stop counts as a cancel, not as a read error.
        if (!o.picture)
            return o.feed->Stopped() ? kQtAborted : kQtIoErr;
        o.lastFetched = n;
    }
    p->dataPtr = reinterpret_cast<Ptr>(const_cast<BYTE*>(o.picture));
    p->actualTime = p->requestedTime;
    p->dataSize = static_cast<std::int32_t>(r.width * r.height * 2);
    p->desc = o.imageDesc;
    p->descType = kVideo;
    p->descSeed = 1;
    p->durationPerSample = unit;
    p->sampleFlags = 0;
    return kQtNoErr;
}

OSErr GetSound(void* refcon, MovieExportGetDataParams* p)
{
    auto& o = *static_cast<ExportObject*>(refcon);
    const ExportRecord& r = *o.record;
    const long long last = r.sampleCount > 1 ? r.sampleCount - 1 : 1;
    o.soundProgress = static_cast<long long>(p->requestedTime) * Progress::kWhole / last;
    if (o.cancelled)
        return kQtAborted;
    if (p->requestedTime < 0 || static_cast<DWORD>(p->requestedTime) >= r.sampleCount)
        return kQtEndOfData;
    // At most 4800 samples a call and fewer at the end: of 10000, time 9600 leaves 400. The range
    // check above must come first, or the unsigned subtraction would wrap. Audio takes count by
    // address, so the sizes below are computed after the call.
    unsigned count = std::min<unsigned>(4800, r.sampleCount - static_cast<DWORD>(p->requestedTime));
    const void* samples = o.feed->Audio(p->requestedTime, &count);
    if (!samples || count == 0)
        return kQtIoErr;
    p->dataPtr = static_cast<Ptr>(const_cast<void*>(samples));
    p->actualTime = p->requestedTime;
    p->actualSampleCount = static_cast<std::int32_t>(count);
    p->dataSize = static_cast<std::int32_t>(count * 4);
    p->desc = o.soundDesc;
    p->descType = kSound;
    p->descSeed = 1;
    p->durationPerSample = 1;
    return kQtNoErr;
}

} // namespace

int ExportMovie(ExportObject& o, const std::string& path, const exportfeed::Pump& pump)
{
    const ExportRecord& r = *o.record;
    // A file reference holds 255 characters: a longer path is refused, never cut.
    if (path.size() > 255)
        return o.Keep(kLocExport, kQtParamErr), 0;
    ComponentInstance exporter =
        QtOpenMatchingComponent(QtType('s', 'p', 'i', 't'), QtType('M', 'o', 'o', 'V'), QtType('a', 'p', 'p', 'l'),
                                kQtExportFromProcedures, kQtExportFromProcedures);
    if (!exporter)
        return o.Keep(kLocExport, kQtNoComponent), 0;
    OSErr err = kQtNoErr;
    if (o.videoOn)
        err =
            o.Keep(kLocAddVideo, static_cast<OSErr>(MovieExportAddDataSource(
                                     exporter, kVideo, r.pal ? 25 : 2997, &o.videoTrack, GetProperty, GetPicture, &o)));
    if (!err && o.soundOn)
        err = o.Keep(kLocAddSound,
                     static_cast<OSErr>(MovieExportAddDataSource(exporter, kSound, static_cast<TimeScale>(r.sampleRate),
                                                                 &o.soundTrack, GetProperty, GetSound, &o)));
    // A Pascal string: the length byte, then the characters without an ending zero. 255 characters
    // and the length fill the 256 bytes exactly.
    unsigned char name[256];
    name[0] = static_cast<unsigned char>(path.size());
    std::memcpy(name + 1, path.data(), path.size());
    QtFileSpec spec;
    Handle alias = nullptr;
    if (!err)
        err = o.Keep(kLocExport, QtMakeFileSpec(0, 0, name, &spec));
    if (!err)
        err = o.Keep(kLocExport, QtNewAlias(&spec, &alias));
    // With the video off the feed gets a frame count of 0.
    if (!err) {
        // The next pictures are decoded and converted while the movie writes this one.
        exportfeed::HostFeed feed(*r.callbacks, o.videoOn ? r.frameCount : 0,
                                  static_cast<std::size_t>(r.width) * 2 * r.height, avencode::FlipChroma);
        o.feed = &feed;
        err = o.Keep(kLocExport, static_cast<OSErr>(feed.Run(
                                     [&] {
                                         return static_cast<int>(MovieExportFromProceduresToDataRef(
                                             exporter, alias, QtType('a', 'l', 'i', 's')));
                                     },
                                     pump)));
        // The feed ends with this block, so neither it nor a picture obtained from it may stay in
        // the object.
        o.feed = nullptr;
        o.picture = nullptr;
    }
    // Reached after a failure too; the early returns above leave before there is an exporter to
    // close.
    QtFreeHandle(alias);
    QtCloseComponent(exporter);
    return err == kQtNoErr ? 1 : 0;
}

} // namespace expmoov
