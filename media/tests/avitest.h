// Writing DV AVI files as a capture does, for the engine's file tests.
#pragma once

#include "media/dvclip.h"

#include "mediatest.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace mediatest {

// While it lives, writes stop at a file size limit, as they stop on a full
// disk (the signal a write past it would raise is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
};

// A stereo test tone: n pairs from sample `from` at rate.
std::vector<std::int16_t> Tone(LONG from, LONG n, double rate);

// Packs a tone into the frames' audio at 48 kHz, locked; the tone's samples.
std::vector<std::int16_t> PackTone(std::vector<Frame>& frames);

// Writes frames into clip.clipPath as a capture does: one audio chunk per
// second, the index, the patched header. With maxPerFile the process-wide
// separate-capture flag must be set. The end of the file, 0 when a write
// failed (the files are then left as the failure left them, still open)
// or the parallel WAVE file's end failed.
DWORD WriteClip(DvClip& clip, const std::vector<Frame>& frames, DWORD maxPerFile = 0);
// WriteClip through a clip object of its own, into path.
DWORD WriteClipFile(const std::string& path, const std::vector<Frame>& frames, DWORD maxPerFile = 0);

// The picture part of a frame (video blocks of sequence 2): audio differs
// once a copy has re-packed it.
inline bool SamePicture(const Frame& a, const Frame& b)
{
    return std::equal(a.begin() + 24560, a.begin() + 24560 + 1200, b.begin() + 24560);
}

// The whole picture of a DV frame: the payload of every video block, which
// neither the board's block headers nor the deck's subcode and audio touch.
inline bool SameVideoBlocks(const Frame& a, const Frame& b)
{
    for (std::size_t at = 0; at + 80 <= a.size(); at += 80)
        if ((a[at] >> 5) == 4 && !std::equal(a.begin() + at + 3, a.begin() + at + 80, b.begin() + at + 3))
            return false;
    return true;
}

// The picture of an NTSC frame as a whole: the payload of its video blocks
// in order (the header, subcode, VAUX and audio blocks left out).
std::vector<BYTE> NtscVideoPayload(const Frame& frame);

// Frame n of an NTSC source made recognisable: its number burnt into the
// picture and one constant stereo pair as its 48 kHz audio.
bool StampNtscFrame(Frame& frame, std::size_t n, std::int16_t left, std::int16_t right);

// Our reader opens the AVI and reads back the first count frames byte for byte.
void ExpectReadsBack(const std::string& path, const std::vector<Frame>& frames, LONG count);

// The PCM bytes of a file's audio stream, as ffmpeg reads them.
std::vector<BYTE> FfmpegAudio(const std::string& path);
// The MD5 of every decoded video frame, as ffmpeg computes them.
std::vector<std::string> FfmpegVideoHashes(const std::string& path, bool rawDv);
// ffprobe's view of each stream: "key=value|key=value..." lines.
std::vector<std::string> FfprobeStreams(const std::string& path);

} // namespace mediatest
