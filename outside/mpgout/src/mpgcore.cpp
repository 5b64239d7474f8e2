/*
 * Encodes a timeline as it is pulled: for each frame the video callback renders into a reused
 * buffer, the audio callback then adds its samples, and both go to the writer. A failed render or
 * write ends the conversion at once, and only a successful Finish counts as done.
 */
#include "mpgout.h"

#include "avencode/mediawriter.h"

#include <vector>

int MpgcoreConvert(const char* path, BOOL pal, DWORD frameCount, DWORD frameBytes, DWORD audioRate,
                   MpgoutVideoCallback video, MpgoutAudioCallback audio)
{
    if (!path || !video || !audio || frameBytes == 0 || audioRate < 8000 || audioRate > 48000)
        return kMpgoutFailed;
    const int lines = pal ? 288 : 240;
    avencode::VideoStream stream;
    stream.encoder = "mpeg1video";
    stream.width = 352;
    stream.height = lines;
    stream.rateNum = pal ? 25 : 30000;
    stream.rateDen = pal ? 1 : 1001;
    stream.bitrate = 1150000;
    stream.keyInterval = pal ? 12 : 15;
    stream.aspectNum = 4;
    stream.aspectDen = 3;
    const avencode::AudioStream sound{"mp2", static_cast<int>(audioRate), 2, 224000};
    avencode::MediaWriter writer;
    if (!writer.Open(path, "mpeg", {stream}, &sound, {static_cast<int>(audioRate), 2}))
        return kMpgoutFailed;
    std::vector<BYTE> dv(frameBytes);
    // UYVY takes 2 bytes a pixel: 720 a line, so 172800 for 240 lines.
    std::vector<BYTE> picture(360 * 2 * lines);
    std::vector<BYTE> samples(kMpgoutAudioBufferSize);
    for (DWORD frame = 0; frame < frameCount; ++frame) {
        if (!video(frame, picture.data(), dv.data(), 0))
            return kMpgoutFailed; // the writer removes the file
        // Capped at the buffer, then cut to whole 4-byte stereo samples: 6407 bytes become 6404,
        // written as 1601 samples.
        const DWORD bytes = std::min<DWORD>(audio(samples.data()), kMpgoutAudioBufferSize) / 4 * 4;
        if (!writer.WriteVideo(0, {picture.data(), 360, lines, 720, avencode::PixelLayout::Uyvy}, frame) ||
            !writer.WriteAudio(reinterpret_cast<const std::int16_t*>(samples.data()), static_cast<int>(bytes / 4)))
            return kMpgoutFailed;
    }
    return writer.Finish() ? kMpgoutDone : kMpgoutFailed;
}
