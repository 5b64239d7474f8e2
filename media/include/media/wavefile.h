// The WAVE files of the engine: 16-bit PCM in a RIFF "WAVE" file, "fmt "
// then "data". The writer is the clip's parallel WAVE file (dvclip.h); this
// is the reader's part.
#pragma once

#include "media/nobufferingfile.h"

struct WaveFormat {
    WORD formatTag = 0;
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    DWORD avgBytesPerSec = 0;
    WORD blockAlign = 0;
    WORD bitsPerSample = 0;
};

// The 16 bytes of a "fmt " chunk (a WAVEFORMAT and its bit count).
WaveFormat ReadWaveFormat(const BYTE* bytes);

// PCM, 16-bit, one or two channels.
bool IsPcm16(const WaveFormat& format);

// Reads a WAVE file's format and where its data lies (the data size cut to
// what the file holds). ERROR_INVALID_DATA for anything that is not a 16-bit
// PCM mono or stereo WAVE file.
EngineResult ParseWaveHeader(CNoBufferingFile& file, WaveFormat& format, DWORD& dataStart, DWORD& dataSize);
