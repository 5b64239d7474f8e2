// asfstream: writes Windows Media files for an outside encoding front end.
// The front end opens the library, picks one of the runtime's profiles (or
// asks for a custom one by total bitrate), sets up one output file, pushes
// pictures and PCM through the two write procedures the set-up hands back,
// ends the file, has it indexed and writes or reads its attributes; every
// step is one selector of VSDestinationControl with one DestinationRecord.
//
// The records keep their fields in order, with native pointers.
#pragma once

#include "platform/com.h"

#include <cstdint>

struct INSSBuffer;

struct ProfileEntry {
    char* name; // owned by the library's list, or null
    char* description;
    std::int32_t lowestBitrate; // bits per second
    std::int32_t highestBitrate;
    GUID id;
    DWORD index; // system profile index + 5; 0 marks an unusable entry
};

// Height comes before width.
struct CustomProfileParams {
    DWORD totalBitrate;
    DWORD height;
    DWORD width;
    DWORD framesPerSecond;
    DWORD quality;
    DWORD keyFrameSpacingSeconds;
};

struct VideoSampleRecord {
    std::int64_t time; // 100-ns units
    BYTE unused[8];
    DWORD width;
    DWORD height;
    DWORD placement; // non-zero: keep only the rectangle, fill the rest
    DWORD left;
    DWORD top;
    DWORD rectWidth;
    DWORD rectHeight;
    DWORD stride; // of the source pixels
    DWORD bitsPerPixel;
    DWORD pixelFormat; // FourCC
    BYTE* pixels;
    INSSBuffer* sample; // from selector 7, or null
};

struct AudioSampleRecord {
    std::int64_t time;
    BYTE unused[8];
    DWORD byteCount;
    const BYTE* data;
    INSSBuffer* sample;
};

using WriteVideoSampleProc = int (*)(VideoSampleRecord* record);
using WriteAudioSampleProc = int (*)(AudioSampleRecord* record);

struct DestinationSetup {
    DWORD width;
    DWORD height;
    BYTE unused[24];
    DWORD bitsPerPixel;
    DWORD compression; // FourCC of the frames given; 0: uncompressed RGB
    DWORD videoBitrate;
    DWORD bitErrorRate;
    std::int64_t avgTimePerFrame; // 100-ns units
    GUID audioSubtype;
    BOOL audioFixedSizeSamples;
    BOOL audioTemporalCompression;
    DWORD audioSampleSize;
    BYTE unused2[4];
    BYTE audioFormat[18]; // a WAVEFORMATEX
    BYTE unused3[2];
    const char* outputName;
    BOOL liveSource;
    const ProfileEntry* profile; // null: custom
    const CustomProfileParams* custom;
    WriteVideoSampleProc writeVideo; // out, when the profile has video
    WriteAudioSampleProc writeAudio; // out
    DWORD totalBitrate;              // out: all streams of the profile
};

struct DestinationAttributes {
    const char* fileName;
    char title[51];
    char description[256];
    char author[51];
    char copyright[128];
    char rating[32];
    DWORD bitrate;          // read only
    std::uint64_t duration; // read only, 100-ns units
};

struct DestinationRecord {
    BYTE callerReserved[8];
    union {
        struct {
            DWORD flags;           // 7
            const char* extension; // "asf"
        } info;                    // selector 0
        DestinationSetup setup;    // selector 3
        const char* indexName;     // selector 5
        struct {
            DWORD size; // in: bytes; out: the buffer's length
            INSSBuffer* sample;
            BYTE* buffer;
        } sample; // selectors 7 and 8
        struct {
            std::int32_t lowest;  // -1: any
            std::int32_t highest; // -1: any
            BOOL multiRate;
            ProfileEntry* entries; // out: a new array the caller keeps
            DWORD count;
        } filter;                         // selector 9
        DestinationAttributes attributes; // selectors 10 and 11
    };
};

// Result codes.
enum : int {
    kVsOk = 1,
    kVsConversion = 2,
    kVsUnsupported = 3,
    kVsNoOutputName = 5,
    kVsComponent = 16,
    kVsOpen = 17,
    kVsBeginWriting = 18,
    kVsVideoSample = 19,
    kVsAudioSample = 20,
    kVsCustomProfile = 21,
    kVsProfile = 22,
    kVsLiveSource = 23,
    kVsAudioFormat = 24,
    kVsVideoFormat = 25,
    kVsNoBuffer = 26,
    kVsAttribute = 27,
    kVsIndexing = 28,
};

extern "C" int VSDestinationControl(unsigned selector, DestinationRecord* record);
// The message of codes 16 to 28 into buffer (at most size characters with
// the NUL), in German where the user's language is German: its length;
// 0 with the buffer untouched for any other code.
extern "C" int VSGetErrorMsg(char* buffer, int size, unsigned code);
