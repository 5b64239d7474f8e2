// KoAudio's settings: section "Config" of its private profile, read at the
// view's construction (the input and the analog sampling at the first
// paint) and written back when changed.
#pragma once

#include "platform/wintypes.h"

#include <string>

namespace koaudio {

inline constexpr const char* kProfile = "KoAudio.ini";

struct AudioSettings {
    int repeat = 0;             // "Repeat"
    int cap34 = 0;              // "EnableCap34"
    int limitOn = 0;            // "EnableCapEndFrame"
    LONG limitFrames = 5400;    // "CaptureEndFrame"
    int autoNames = 0;          // "CreateNewFileName"
    std::string newFileName;    // "NewFileName", ".wav" made sure of
    int drawSmpte = 1;          // "DrawSMPTE"
    int chkOverwrite = 1;       // "ChkOverwrite"
    DWORD input = 513;          // "InputAudio"
    LONG analogRate = 48000;    // "AnalogSamples" as a rate
    LONG analogBits = 16;       // "AnalogBits"

    static AudioSettings Read();
    // The input and the analog sampling setting (codes 0..3 become rates).
    void ReadBoardSettings();
    // The analog setting with the 44.1 kHz rule (dvFormat 257: 48000),
    // written back as a rate and bits.
    void StoreAnalog(LONG dvFormat);
};

int ReadConfigInt(const char* key, int fallback);
void WriteConfigInt(const char* key, long value);
std::string ReadConfigString(const char* key, const char* fallback);
void WriteConfigString(const char* key, const std::string& value);

} // namespace koaudio
