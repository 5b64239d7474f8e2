#include "bridge.h"

#include "zrsoftdv.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The zrsoftdv form of a description: the extended form with a pitch is a
// display surface, lines pitch bytes apart, top to bottom. The DVCPRO form
// of an encode, which shares the extended bit, passes as it is.
BITMAPINFOHEADER CodecFormat(const BITMAPINFOHEADER& description)
{
    BITMAPINFOHEADER format = description;
    if ((description.biSize & kZrsoftdvxExtended) && description.biSize != ZRSOFTDV_DVCPRO_HEADER) {
        format.biSize = description.biSizeImage ? ZRSOFTDV_SURFACE_HEADER : 40;
        if (format.biPlanes == 0)
            format.biPlanes = 1;
    }
    return format;
}

// Where the audio DIF blocks lie: nine per sequence, from byte 480 of the
// sequence, one every 1280 bytes.
template <class Fn>
void ForEachAudioBlock(std::size_t frameBytes, Fn fn)
{
    for (std::size_t sequence = 0; sequence < frameBytes / 12000; ++sequence)
        for (std::size_t block = 0; block < 9; ++block)
            fn(sequence * 12000 + 480 + block * 1280);
}

// One codec context per thread: the decoder threads each need their own.
zrsoftdv::DvDecoder& Decoder()
{
    thread_local zrsoftdv::DvDecoder decoder;
    return decoder;
}
zrsoftdv::DvEncoder& Encoder()
{
    thread_local zrsoftdv::DvEncoder encoder;
    return encoder;
}

} // namespace

int DecodeWithZrsoftdv(const BYTE* frame, const BITMAPINFOHEADER* output, void* picture)
{
    if (!frame || !output || !picture)
        return static_cast<int>(zrsoftdv::Result::BadArgument);
    return static_cast<int>(Decoder().decode(frame, 0, CodecFormat(*output), picture));
}

int EncodeWithZrsoftdv(const BYTE* reference, const BITMAPINFOHEADER* input, const void* picture, BYTE* frame)
{
    if (!input || !picture || !frame)
        return 0;
    const std::size_t frameBytes = std::abs(input->biHeight) == 576 ? 144000 : 120000;
    // The reference may be the frame itself: its audio is kept aside first.
    std::vector<BYTE> audio;
    if (reference)
        ForEachAudioBlock(frameBytes, [&](std::size_t at) { audio.insert(audio.end(), reference + at, reference + at + 80); });
    if (Encoder().encode(CodecFormat(*input), picture, frame, 0) != zrsoftdv::Result::Ok)
        return 0;
    const BYTE* kept = audio.data();
    if (reference)
        ForEachAudioBlock(frameBytes, [&](std::size_t at) {
            std::memcpy(frame + at, kept, 80);
            kept += 80;
        });
    return 1;
}
