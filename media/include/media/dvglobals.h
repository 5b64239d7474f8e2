// The DV media engine's process-wide state: the settings the programs
// choose (one record, set and read whole), the frame and audio geometry of
// the video standard in use and the templates that all engine objects
// share. Not locked, because a process runs at most one engine job at a
// time and changes settings only while none runs.
#pragma once

#include "platform/wintypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Per-standard frame and audio geometry.
struct DvFrameGeometry {
    LONG pal = 0;             // 1 on PAL
    LONG framesPerSecond = 0; // integer rate of time codes and audio seconds
    LONG lines = 0;           // active lines, the AVI header height
    LONG frameSize = 0;       // bytes of one DV frame
    LONG sequences = 0;       // DIF sequences of 12000 bytes
    LONG nominal48 = 0, max48 = 0, min48 = 0;
    LONG nominal44 = 0, max44 = 0, min44 = 0;
    LONG nominal32 = 0, max32 = 0, min32 = 0;
};

// Samples of one DV frame as the engine handles them: interleaved 16-bit
// stereo, left first; 2000 pairs hold a frame at every rate.
constexpr int kMaxFrameSamples = 2000;

// One entry of a 12-bit compression table.
struct Dv12BitSegment {
    WORD offset;
    WORD shift;
};

// What a program chooses for the engine's jobs.
struct EngineSettings {
    BOOL videoOnly = FALSE;       // captures write no audio stream
    BOOL separateCapture = FALSE; // captures write a reference AVI over data files
    LONG outputAudioRate = 0;     // 0 as recorded, else the rate all audio is converted to
    BOOL thirtyTwoAs16 = FALSE;   // output 32000 as 16-bit two-channel audio
    // Folders for engine temporary files, in order of preference; null or
    // empty means the system temporary folder.
    const std::vector<std::string>* tempFolders = nullptr;
};

void SetEngineSettings(const EngineSettings& settings);
const EngineSettings& GetEngineSettings();
// The settings with change applied to a copy of them.
template <class Change>
void ChangeEngineSettings(Change&& change)
{
    EngineSettings settings = GetEngineSettings();
    change(settings);
    SetEngineSettings(settings);
}

struct DvEngineGlobals {
    BOOL lockedAudio = FALSE;     // DVCAM or DVCPRO: audio frame-locked
    BOOL forcedRepack = FALSE;    // every output frame gets its audio re-packed
    std::int16_t lastGood[4] = {}; // last valid samples: pair 1 left, right; pair 2 left, right
    DvFrameGeometry geometry;
    LONG cameraAudio = 0;         // CanonAudio1: constants of unlocked NTSC audio
    LONG steppingIndicator = 0;   // 0 idle, 1 forward, 2 backward repeat step
    BOOL secondMode = FALSE;      // DVCPRO packs
    BOOL moduleBuild = FALSE;     // the outside editor's modules' build (SelectModuleBuild)
    LONG lastPackedSamples = 0;   // samples PackFrameAudio put into the last frame
    LONG pauseFieldMode = 0;      // 0 none, 1 field 1, 2 field 2
    BYTE pauseFieldByte = 0;      // what is written into frames for the mode

    BYTE aviHeader[2048] = {};    // the type-2 DV AVI header template
    BYTE waveHeader[44] = {};     // the parallel WAVE header template

    Dv12BitSegment compressPositive[128] = {};
    Dv12BitSegment compressNegative[128] = {};
};

extern DvEngineGlobals g_dvEngine;

// The geometry of NTSC (pal FALSE) or PAL.
const DvFrameGeometry& StandardGeometry(BOOL pal);

// 32016: 32000 as 16-bit two-channel; 32012: 32000 as 12-bit four-channel;
// anything else is the output rate itself (0 = as recorded). The two
// settings of the output rate, in the form the programs keep them.
void SetOutputAudioMode(LONG mode);
LONG GetOutputAudioMode();

// The samples per second of tape time for a rate code (32000, 44100,
// 48000) in the current standard; 0 for any other value.
LONG NominalRate(LONG rate);

// The audio lock and DVCPRO mode from the DV format adjustment (257 locked,
// 258 DVCPRO: locked and the second mode; the modules' build locks 257 only).
void SelectLockedAudio();

// The engine as the outside editor's record and device modules carry it:
// only DVCAM locks the audio, a captured frame's 16:9 flag follows the
// display-select bits for the module's own standard, and the deck locate
// has no DVCPRO variant. Chosen once when the module loads.
void SelectModuleBuild();

// What the `KOVA` section of tirvane.ini sets on each clip object.
struct DvClipSettings {
    LONG cap32To48 = 0;       // CAP32TO48
    LONG adjustPlayAudio = 0; // AdjustPlayAudio
};

// The process-wide part of constructing a clip object: the audio lock and
// DVCPRO mode from the DV format adjustment, the geometry from the video
// standard, the camera constant from tirvane.ini, and the per-run flags
// (the video-only setting among them) cleared. Returns the settings that
// belong to the object.
DvClipSettings SelectDvStandard();
