// A profile of our own, built from the installed codecs' formats: one audio
// stream, up to 12 video streams with a bitrate exclusion over them when
// there are several, and optionally a script stream.
#pragma once

#include "wmvcore.h"

struct AudioStreamParams {
    DWORD bitrate;
    DWORD formatTag;
    DWORD sampleRate;
    DWORD channels;
};

// Height comes before width.
struct VideoStreamParams {
    DWORD compression;
    DWORD bitrate;
    DWORD height;
    DWORD width;
    DWORD framesPerSecond;
    DWORD quality;
    DWORD keyFrameSpacingSeconds;
};

constexpr WORD kMaxCustomVideoStreams = 12;

// On success *profile holds the new profile with one reference for the
// caller; the first failing step's result otherwise.
HRESULT BuildCustomProfile(const AudioStreamParams* audio, const DWORD* scriptBitrate, WORD videoCount,
                           const VideoStreamParams* videos, IWMProfile** profile);

// The steps, each releasing what it obtained.
HRESULT AddAudioStream(IWMProfileManager* manager, IWMProfile* profile, const AudioStreamParams& audio,
                       bool smallBlocks);
HRESULT AddVideoStream(IWMProfileManager* manager, IWMProfile* profile, WORD number, const VideoStreamParams& video);
HRESULT AddBitrateExclusion(IWMProfile* profile, WORD videoCount);
HRESULT AddScriptStream(IWMProfile* profile, WORD number, DWORD bitrate);
HRESULT ConfigureStream(IWMStreamConfig* config, WORD number, const wchar_t* name, const wchar_t* connection,
                        DWORD bitrate, const WM_MEDIA_TYPE* type);
