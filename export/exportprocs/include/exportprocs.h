// The export plug-in interface: a plug-in exports one table, ExportProcs,
// of eight procedures; the host fills one ExportRecord for an export and
// hands the plug-in two callbacks through which it pulls decoded pictures
// and audio. The records keep their fields in order, with native pointers.
#pragma once

#include "platform/wintypes.h"

struct ExportCallbacks {
    DWORD size; // sizeof(ExportCallbacks)
    // The picture of a frame as YUY2, width x height, stride bytes a line;
    // the host's buffer, valid until the next call.
    const void* (*video)(unsigned frame);
    // count stereo 16-bit samples from firstSample; the host lowers count
    // to at most kExportAudioChunk and returns its own buffer.
    const void* (*audio)(int firstSample, unsigned* count);
};

constexpr unsigned kExportAudioChunk = 4000;

struct ExportRecord {
    DWORD size; // sizeof(ExportRecord)
    ExportCallbacks* callbacks;
    HWND parent;
    const char* projectFileName; // the project's path, or "<current folder>/Untitled.dvc"
    DWORD width;                 // 720
    DWORD height;                // 480 or 576
    DWORD stride;                // 1440
    DWORD pal;                   // 1: PAL, 625 lines at 25; 0: NTSC at 29.97
    DWORD wide;                  // 16:9 edit mode
    DWORD frameCount;
    DWORD sampleRate;  // 32000, 44100 or 48000
    DWORD channels;    // 2
    DWORD sampleCount; // stereo samples of the frames at the rate; recomputed after setup
    DWORD overScanWidth;
    DWORD overScanHeight;
};

using ExportHandle = void*;

struct ExportProcTable {
    DWORD size;                                                     // sizeof(ExportProcTable)
    ExportHandle (*open)(ExportRecord* record);                     // null: cannot export
    BOOL (*setup)(ExportRecord* record, ExportHandle handle);       // 0: the user cancelled
    BOOL (*prepare)(ExportRecord* record, ExportHandle handle);     // 0: do not export
    BOOL (*exportMovie)(ExportRecord* record, ExportHandle handle); // non-zero: the file was written
    BOOL (*finish)(ExportRecord* record, ExportHandle handle);
    const char* (*outputName)(ExportRecord* record, ExportHandle handle); // the file written, or ""
    const char* (*secondName)(ExportRecord* record, ExportHandle handle);
    BOOL (*close)(ExportRecord* record, ExportHandle handle);
};

// The name of the table every plug-in exports.
constexpr const char* kExportProcsName = "ExportProcs";
