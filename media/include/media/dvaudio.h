// The audio of DV frames (IEC 61834): nine audio DIF blocks per sequence,
// samples shuffled over the whole frame, 16-bit (48, 44.1, 32 kHz stereo)
// or 12-bit non-linear codes (32 kHz, two stereo pairs), described by AAUX
// packs; and the linear resampler the engine converts rates with.
#pragma once

#include "dv/dvformat.h"
#include "media/dvglobals.h"
#include "platform/wintypes.h"

#include <cstdint>

// The first sample of a stream not yet seen by a resampler, the last input
// sample it kept from the block before, and the room its output is made in.
struct ResamplerState {
    DWORD consumed = 0;
    std::int16_t last[2] = {};
    std::vector<std::int16_t> out;
};

// Where a sequence carries its AAUX source (0x50) and source-control (0x51)
// packs, audio block k of sequence s, and the VAUX source and source-control
// packs of sequence s: the frame layout the deck's tapes share.
using dvformat::AauxControlBlock;
using dvformat::AauxSourceBlock;
using dvformat::AudioBlockOffset;
using dvformat::VauxControlOffset;
using dvformat::VauxSourceOffset;

// A sample the deck could not read: 0x8000 in 16-bit audio, code 0x800 in 12-bit.
constexpr std::int16_t kInvalidSample = -32768;
constexpr WORD kInvalidCode = 0x800;

inline const BYTE* AauxSourcePack(const BYTE* frame, int s) { return frame + AudioBlockOffset(s, AauxSourceBlock(s)) + 3; }
// The first AAUX source pack in sequence order, or null.
const BYTE* FirstAauxSourcePack(const BYTE* frame, int sequences);

// 16-bit samples are big-endian; a 12-bit pair slot holds a left and a right code.
using dvformat::GetBigEndianSample;
using dvformat::PutBigEndianSample;
inline void GetPairSlot(const BYTE* p, WORD& left, WORD& right)
{
    left = static_cast<WORD>(p[0] << 4 | p[2] >> 4);
    right = static_cast<WORD>(p[1] << 4 | (p[2] & 0x0F));
}
inline void PutPairSlot(BYTE* p, WORD left, WORD right)
{
    p[0] = static_cast<BYTE>(left >> 4);
    p[1] = static_cast<BYTE>(right >> 4);
    p[2] = static_cast<BYTE>((left & 0x0F) << 4 | (right & 0x0F));
}
// The sample, or for an invalid one the last good sample of its channel,
// which every valid sample renews.
inline std::int16_t GoodSample(std::int16_t v, std::int16_t& last) { return v == kInvalidSample ? last : (last = v); }

// 16:9 by the source-control pack at p: system type 0 with display mode 2,
// or system type 1 with display mode 7.
using dvformat::IsWideControlPack;

// 48000 -> 0, 44100 -> 1, 32000 -> 2 (and the NTSC nominal counts of each);
// anything else 0.
int AudioRateCode(LONG rate);
// 0 -> 48000, 1 -> 44100, 2 -> 32000.
constexpr LONG AudioRateOfCode(int code) { return code == 1 ? 44100 : code == 2 ? 32000 : 48000; }
// The rate code of an AAUX source pack and the samples it counts (the
// code's minimum plus the pack's audio frame size, at most what a frame
// holds at that rate); false for a rate code above 2.
bool DecodeAauxSource(const BYTE* pack, int& code, LONG& samples, const DvFrameGeometry& g = g_dvEngine.geometry);
// The samples of a four-channel frame's second stereo pair: those the first
// 32 kHz AAUX source pack of the frame's second half counts, else n.
LONG SecondPairSamples(const BYTE* frame, int sequences, LONG n);
// Minimum and maximum samples per frame of a rate code in a standard.
LONG MinSamplesForCode(int code, const DvFrameGeometry& g = g_dvEngine.geometry);
LONG MaxSamplesForCode(int code, const DvFrameGeometry& g = g_dvEngine.geometry);

void InitDv12BitAudioTables();
std::int16_t Expand12BitSample(WORD code);
WORD Compress12BitSample(std::int16_t sample);

// De-shuffles the samples below n1 of the first half and below n2 of the
// second half of a frame into the two half buffers: 2 bytes per sample
// (16-bit, big-endian) or 3 bytes per pair slot (12-bit). Counts are
// limited to what the blocks hold.
void DeshuffleFrameAudio(const BYTE* frame, int sequences, bool twelveBit, LONG n1, LONG n2, BYTE* half1,
                         BYTE* half2);
// n interleaved stereo samples, invalid ones replaced (last: left, right):
// from a left and a right half of 16-bit samples, or from one half of
// 12-bit pair slots.
void DecodeSixteenBitPair(const BYTE* leftHalf, const BYTE* rightHalf, LONG n, std::int16_t* out, std::int16_t* last);
void DecodeTwelveBitPair(const BYTE* half, LONG n, std::int16_t* out, std::int16_t* last);
// The reverse: the half buffers' samples below n into the frame's blocks.
void ShuffleFrameAudio(BYTE* frame, int sequences, bool twelveBit, LONG n, const BYTE* half1, const BYTE* half2);

// The first pair of a frame into buffer (interleaved stereo, room for
// kMaxFrameSamples pairs) without any clip's state: bytes, and its rate
// (0 and 0 without audio).
LONG GetFrameAudio(const BYTE* frame, std::int16_t* buffer, LONG* rateOut);
// Scales every sample of a frame in place; 0 mutes. Under forced re-pack
// the packs are relabelled for outputRate (32000, 44100 or 48000).
void ScaleFrameAudio(BYTE* dvFrame, LONG percent, LONG outputRate);
// The VAUX packs of sequence s as the engine's writers leave them.
void AdjustVauxPacks(BYTE* dvFrame, int s);
// AAUX source and source-control packs (and the VAUX adjustment) of every
// sequence for n samples at rate.
void WriteFrameAudioPacks(BYTE* dvFrame, LONG rate, LONG n, bool fourChannel);

// Linear resampling of n input samples of a stream (see the source for the
// arithmetic); the output samples produced, at most capacity.
DWORD ResampleLinear(int channels, const std::int16_t* input, DWORD fromRate, DWORD consumed, DWORD n,
                     std::int16_t* output, DWORD capacity, DWORD toRate, std::int16_t* last);
DWORD ResampleStereoLinear(const std::int16_t* input, DWORD fromRate, DWORD consumed, DWORD n,
                           std::int16_t* output, DWORD capacity, DWORD toRate, std::int16_t* last);
// Converts n stereo samples in buffer (room for capacity bytes) from
// fromRate to toRate (0: left as they are) in place; the bytes now in the
// buffer.
DWORD ConvertAudioRate(LONG fromRate, LONG toRate, DWORD n, std::int16_t* buffer, DWORD capacity,
                       ResamplerState& state);
