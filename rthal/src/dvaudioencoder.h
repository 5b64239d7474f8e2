// The audio of the KOVA device's DV frames: samples per frame of each rate,
// and the encoder that shuffles samples into a frame's audio blocks with
// their AAUX packs, marks a frame 16:9, and reads the audio back out.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>

// Stereo samples of frame n (n >= 0) at 32000, 44100 or 48000 Hz, and the
// first sample of frame n (the sum of the counts before it).
int SamplesInFrame(bool pal, int rate, std::int64_t n);
std::int64_t FirstSampleOfFrame(bool pal, int rate, std::int64_t n);

class DvAudioEncoder {
public:
    DvAudioEncoder(int rate, bool pal, bool wide, bool locked, bool dvcpro);

    // count interleaved stereo samples into the frame's audio blocks (32 kHz
    // as 12-bit codes, the pair repeated in the second half of the frame),
    // with the AAUX source and source-control packs; bytes used (count x 4).
    int Insert(BYTE* frame, std::int64_t frameIndex, const std::int16_t* samples, int count);
    // The 16:9 marks in the VAUX source-control packs (only with the wide flag).
    void MarkWide(BYTE* frame) const;
    // The frame's samples (stereo, interleaved) into out (may be null) and
    // their rate into rate (may be null); the sample count, 0 without audio.
    int Extract(const BYTE* frame, std::int16_t* out, int* rate) const;

    int Rate() const { return rate_; }
    bool Pal() const { return pal_; }

private:
    void WriteDvcproVaux(BYTE* frame, int sequence) const;
    void WriteAauxPacks(BYTE* frame, int sequence, int count) const;

    int rate_;
    bool pal_;
    bool wide_;
    bool locked_;
    bool dvcpro_;
    int sequences_;
    int minimum_; // the AAUX sample-count minimum of the rate
    bool twelveBit_ = false;
    BYTE first_[3 * 2000];
    BYTE second_[3 * 2000];
};
