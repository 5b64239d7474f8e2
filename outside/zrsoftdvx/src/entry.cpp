#include "zrsoftdvx.h"

#include "bridge.h"

int SoftCodecDecodeDV(const BITMAPINFOHEADER* options, const BYTE* frame, const BITMAPINFOHEADER* output,
                      void* picture)
{
    // The option word changes nothing here: zrsoftdv keeps one context per thread.
    if (!options)
        return DecodeWithZrsoftdv(nullptr, nullptr, nullptr);
    return DecodeWithZrsoftdv(frame, output, picture);
}

int SoftCodecEncodeDV(const BYTE* reference, const BITMAPINFOHEADER* input, const void* picture, BYTE* frame)
{
    return EncodeWithZrsoftdv(reference, input, picture, frame);
}
