// The movie exporter: pulls pictures and sound from the sources' data
// procedures, interleaved by time, into a .mov file.
#include "component.h"

#include "avencode/mediawriter.h"

#include <string>

using quicktime::Get16;
using quicktime::Get32;

namespace {

constexpr OSType kVideo = QtType('v', 'i', 'd', 'e');
constexpr OSType kSound = QtType('s', 'o', 'u', 'n');

// One source while the movie is pulled: its next sample.
struct Pull {
    // The source lives in the exporter's vector, so that vector must not grow while a Pull is in
    // use.
    const ComponentRecord::Source* source = nullptr;
    MovieExportGetDataParams params{};
    // The time to request next, in units of the source's own scale.
    TimeValue next = 0;
    // Starts true so that a track type nobody added counts as finished and the pulling loop passes
    // it by.
    bool done = true;

    // Asks the source for the sample at next. End of data is no error here: it returns kQtNoErr
    // with done set. Other errors are handed back unchanged, which is how a source's cancel
    // reaches the exporter's caller.
    OSErr Fetch()
    {
        // Clearing first makes a field the source forgets to fill fail the checks below, instead
        // of keeping the value of the sample before.
        params = {};
        params.recordSize = sizeof params;
        params.trackID = source->trackID;
        params.sourceTimeScale = source->scale;
        params.requestedTime = next;
        const OSErr err = source->getData(source->refcon, &params);
        done = err == kQtEndOfData;
        if (done || err)
            return done ? kQtNoErr : err;
        // A sample that does not move time on would never end the movie.
        const bool sound = source->trackType == kSound;
        // A sample may start later than requested but not earlier. A picture's actualSampleCount
        // is not checked, since End counts a picture as one sample.
        if (params.durationPerSample <= 0 || (sound && params.actualSampleCount <= 0) || !params.dataPtr ||
            !params.desc || params.actualTime < next)
            return kQtParamErr;
        // Width and height are at bytes 32 and 34 of the description, and a pixel takes two bytes:
        // 720 x 480 needs 691200.
        if (!sound && params.desc && QtHandleSize(params.desc) >= 86 &&
            params.dataSize < Get16(*params.desc + 32) * Get16(*params.desc + 34) * 2)
            return kQtParamErr;
        return kQtNoErr;
    }
    // Where the sample fetched ends, in seconds.
    double End() const
    {
        const TimeValue length =
            params.durationPerSample * (source->trackType == kSound ? params.actualSampleCount : 1);
        // Dividing by each source's own scale makes the two tracks comparable: 4800 sound samples
        // at 48000 end at 0.1 s, a picture of 100 units at 2997 at about 0.033 s.
        return double(params.actualTime + length) / source->scale;
    }
};

// VideoStream ignores this result: it fills value with a default first, which stands when the
// source has no property procedure or leaves it alone.
OSErr ReadProperty(const ComponentRecord::Source& s, OSType property, void* value)
{
    return s.getProperty ? s.getProperty(s.refcon, s.trackID, property, value) : kQtNoSuchSetting;
}

// The stream of the picture source, from its first sample's description
// and the source's properties.
OSErr VideoStream(const Pull& video, avencode::VideoStream* spec)
{
    const MovieExportGetDataParams& p = video.params;
    if (p.descType != kVideo || !p.desc || QtHandleSize(p.desc) < 86 || p.durationPerSample <= 0 ||
        Get32(*p.desc + 4) != QtType('y', 'u', 'v', '2'))
        return kQtParamErr;
    const int width = Get16(*p.desc + 32);
    const int height = Get16(*p.desc + 34);
    Fixed w = width << 16;
    Fixed h = height << 16;
    ReadProperty(*video.source, QtType('w', 'd', 't', 'h'), &w);
    ReadProperty(*video.source, QtType('h', 'e', 'g', 't'), &h);
    SCSpatialSettings spatial{QtType('y', 'u', 'v', '2'), 0, 16, 1023};
    ReadProperty(*video.source, QtType('s', 'p', 't', 'l'), &spatial);
    // Only the whole part of the 16.16 size is kept. This is the movie's size and may differ from
    // that of the pictures, which goes to the writer with each one.
    spec->width = w >> 16;
    spec->height = h >> 16;
    if (spec->width < 1 || spec->height < 1 || spec->width > 4096 || spec->height > 4096)
        return kQtParamErr;
    // The first picture's duration sets the rate of the whole track: scale 2997 and duration 100
    // give 29.97.
    spec->rateNum = video.source->scale;
    spec->rateDen = p.durationPerSample;
    // Both DV codes lead to the same encoder, and the height tells 480 from 576 lines. Other
    // codecs, 'raw ' included, are stored as 'yuv2'.
    if (spatial.codecType == QtType('d', 'v', 'c', ' ') || spatial.codecType == QtType('d', 'v', 'c', 'p')) {
        if (spec->width != 720 || (spec->height != 480 && spec->height != 576))
            return kQtParamErr;
        spec->encoder = "dvvideo";
    } else {
        spec->encoder = "rawvideo";
        spec->tag = avencode::Tag('y', 'u', 'v', '2');
    }
    return kQtNoErr;
}

// Reads channels at byte 24, bits at 26 and the 16.16 rate at 32. Only 16-bit 'sowt' is taken,
// whatever compressor a sound component was set to.
OSErr SoundStream(const Pull& sound, avencode::AudioStream* spec, avencode::PcmFormat* pcm)
{
    const MovieExportGetDataParams& p = sound.params;
    if (p.descType != kSound || !p.desc || QtHandleSize(p.desc) < 36 ||
        Get32(*p.desc + 4) != QtType('s', 'o', 'w', 't') || Get16(*p.desc + 26) != 16)
        return kQtParamErr;
    const int channels = Get16(*p.desc + 24);
    const int rate = static_cast<int>(Get32(*p.desc + 32) >> 16);
    if ((channels != 1 && channels != 2) || rate < 8000 || rate > 96000)
        return kQtParamErr;
    *spec = {"pcm_s16le", rate, channels, 0};
    *pcm = {rate, channels};
    return kQtNoErr;
}

OSErr WriteFailure(const avencode::MediaWriter& writer) { return writer.DiskFull() ? kQtDiskFull : kQtIoErr; }

} // namespace

ComponentResult MovieExportAddDataSource(ComponentInstance exporter, OSType trackType, TimeScale scale,
                                         std::int32_t* trackID, MovieExportGetPropertyProc getProperty,
                                         MovieExportGetDataProc getData, void* refcon)
{
    if (!exporter || exporter->type != QtType('s', 'p', 'i', 't'))
        return kQtNoComponent;
    if (!trackID || !getData || scale <= 0 || (trackType != kVideo && trackType != kSound))
        return kQtParamErr;
    // One source for each track type, since the export keeps a single Pull for pictures and one
    // for sound.
    for (const ComponentRecord::Source& s : exporter->sources)
        if (s.trackType == trackType)
            return kQtParamErr;
    *trackID = static_cast<std::int32_t>(exporter->sources.size()) + 1;
    exporter->sources.push_back({trackType, scale, *trackID, getProperty, getData, refcon});
    return kQtNoErr;
}

ComponentResult MovieExportFromProceduresToDataRef(ComponentInstance exporter, Handle dataRef, OSType dataRefType)
{
    if (!exporter || exporter->type != QtType('s', 'p', 'i', 't'))
        return kQtNoComponent;
    if (!dataRef || dataRefType != QtType('a', 'l', 'i', 's') || exporter->sources.empty())
        return kQtParamErr;
    // The alias has no terminating zero, so its length must come from the handle.
    const std::string path(*dataRef, static_cast<std::size_t>(QtHandleSize(dataRef)));
    Pull video;
    Pull sound;
    for (const ComponentRecord::Source& s : exporter->sources)
        (s.trackType == kVideo ? video : sound).source = &s;
    // The first samples are fetched before the file is opened, because the streams are set up from
    // their descriptions. A failure up to that point creates no file.
    for (Pull* pull : {&video, &sound}) {
        if (!pull->source)
            continue;
        if (OSErr err = pull->Fetch())
            return err;
    }
    // Stays empty when there are no pictures; videos[0] is touched only when video is not done.
    std::vector<avencode::VideoStream> videos(video.done ? 0 : 1);
    avencode::AudioStream audio;
    avencode::PcmFormat pcm;
    OSErr err = video.done ? kQtNoErr : VideoStream(video, &videos[0]);
    if (!err && !sound.done)
        err = SoundStream(sound, &audio, &pcm);
    if (err)
        return err;
    // Sources that end at once, without one sample, leave nothing to make a movie of.
    if (video.done && sound.done)
        return kQtParamErr;
    avencode::MediaWriter writer;
    if (!writer.Open(path, "mov", videos, sound.done ? nullptr : &audio, pcm))
        return WriteFailure(writer);
    // The earlier ending sample goes first, so the tracks interleave.
    while (!video.done || !sound.done) {
        // With pictures of 1/29.97 s and sound in 0.1 s blocks, two pictures go first, ending near
        // 0.067 s; the third ends at 0.1001 s, so the sound block precedes it.
        Pull& pull = sound.done || (!video.done && video.End() <= sound.End()) ? video : sound;
        const MovieExportGetDataParams& p = pull.params;
        // The sample must be written before the Fetch at the end of the loop, which clears params
        // and lets the source reuse its buffer.
        bool written;
        if (&pull == &video) {
            const int width = Get16(*p.desc + 32);
            const int height = Get16(*p.desc + 34);
            // The last argument is the picture's number, from its time: 700 / 100 is picture 7.
            written = writer.WriteVideo(0,
                                        {reinterpret_cast<const std::uint8_t*>(p.dataPtr), width, height, width * 2,
                                         avencode::PixelLayout::Yuv2},
                                        p.actualTime / p.durationPerSample);
            pull.next = p.actualTime + p.durationPerSample;
        } else {
            // Capped by the bytes really delivered, so a short buffer is not read past its end:
            // 19200 bytes of stereo hold 4800 samples.
            const int count = std::min(p.actualSampleCount, p.dataSize / (pcm.channels * 2));
            written = writer.WriteAudio(reinterpret_cast<const std::int16_t*>(p.dataPtr), count);
            pull.next = p.actualTime + p.actualSampleCount;
        }
        if (!written)
            return WriteFailure(writer);
        // The writer removes its file when it goes unfinished.
        if ((err = pull.Fetch()))
            return err;
    }
    return writer.Finish() ? kQtNoErr : WriteFailure(writer);
}
