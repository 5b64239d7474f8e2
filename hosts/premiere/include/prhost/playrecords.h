// The outside video editor's playback-module interface: the records it hands
// a playback module through xPlayEntry, as this host lays them out. Fields
// keep the order and meaning the editor gives them; pointers are native, so
// in memory these are 64-bit records, never written to a file. Fields the
// module does not use are kept as reserved words so that the named ones stay
// in their places.
//
// The editor leaves some layouts to the host: the layer node, the media clip,
// the layers clip and the filtered and effect clip headers are this host's
// own, defined here once.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>

struct HostStdRecord;
struct HostMediaClip;

// Selector results the editor defines.
enum HostPlayResult : LONG {
    kPlayDone = 0,
    kPlayNoMoreFormats = 4,
    kPlayCannotOpen = 5,
    kPlaySpeedNotSupported = 7,
    kPlayUnsupported = 9,
    kPlayNoFrame = 12,
    kPlayRebuild = 13,
    kPlayShiftRefused = 14,
    kPlayFrameShown = 15,
};

using PlayEntry = LONG (*)(LONG selector, HostStdRecord* record, void* p1, void* p2);

// The host's memory functions: allocate is the first, dispose the fourth.
struct HostMemoryFuncs {
    void* (*allocate)(std::size_t size);
    void* reserved1;
    void* reserved2;
    void (*dispose)(void* block);
};

// The second function gives the window the device notifies.
struct HostWindowFuncs {
    void* reserved;
    HWND (*notifyWindow)();
};

// The project's settings by id (1 width, 2 height, 10 audio rate, 11 units
// per frame, 12 timebase; 6, 8, 9 and 13 are the editor's own).
struct HostProjectFuncs {
    LONG (*setting)(LONG id);
};

// A frame of the host: 32-bit pixels B, G, R, A, lines bottom to top. The
// frame table gives a frame's pixels and its size.
using HostFrame = void*;
struct HostFrameLayout {
    LONG width;
    LONG height;
};
struct HostFrameFuncs {
    BYTE* (*pixels)(HostFrame frame);
    void (*layout)(HostFrame frame, HostFrameLayout* layout);
};

// The timeline's functions: the ninth has the host re-evaluate which
// stretches of the timeline play in real time (first argument 0, the range
// in host time, 1), the twelfth answers the host's current position (its
// argument 0; -1 when it has none).
struct HostTimelineFuncs {
    void* reserved[8];
    void (*invalRTRanges)(LONG zero, LONG start, LONG end, LONG flag);
    void* reserved2[2];
    LONG (*getCurrentPos)(LONG zero);
};

struct HostServices {
    HostMemoryFuncs* memory;
    void* reserved1;
    HostWindowFuncs* windows;
    HostFrameFuncs* frames;
    HostProjectFuncs* project;
    HostTimelineFuncs* timeline;
};

// The timeline's audio, in the two forms the board's audio takes: a block
// (one second of `rate` stereo pairs) of the source, or the samples of a
// position (frame index x the caller's stride) with their byte count. The
// source is the clip reference the host gave the timeline.
struct HostAudioFuncs {
    void (*blockAudio)(int source, int block, short* buffer, int unit, int rate);
    void* reserved[6];
    void (*bufferAudio)(int source, int position, int unit, int rate, short* buffer, int* bytes);
};

// The host renders a clip (a title, a colour matte) into a new frame of the
// given size (flags 0x3220 as the editor's clip render service takes them),
// and disposes of such a frame. The third entry is the host's own display:
// it shows its picture of a position (the clip reference, the position in
// host time, the display record of selector 5) where the module has none.
struct HostClipRenderFuncs {
    HostFrame (*renderClip)(const HostMediaClip* clip, LONG flags, LONG width, LONG height);
    void (*dispose)(HostFrame frame);
    void (*display)(void* clipReference, LONG time, const BYTE* displayRecord);
};

// The first entry registers a plug-in's block under its creator code; the
// third is the timeline's audio, the fourth the clip render service.
struct HostUtilityTable {
    void (*registerBlock)(DWORD creator, void* block);
    void* reserved;
    HostAudioFuncs* audio;
    HostClipRenderFuncs* clipRender;
};

struct HostStdRecord {
    LONG version; // 0-1: 5.0, 2: 5.1, 3 and more: 6.0
    HostUtilityTable* utility;
    HostServices* services;
    void* prefs; // the project's preferences block, or null
};

// Selector 21: the project's timeline.
struct HostTimelineRecord {
    LONG reserved0;
    LONG timeUnit; // host time units per frame
    LONG reserved8;
    BYTE display[20];
    void* clipReference; // passed back to the host's audio and display functions
};

// Selector 3: one file.
struct HostFileRecord {
    BYTE display[20];
    LONG reserved20;
    LONG reserved24;
    char name[260];
    LONG timeUnit;
};

// Selector 4: the frame rectangle is written into the last four words.
struct HostRectRecord {
    LONG reserved[4];
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// Selector 14's answer.
struct RtModuleInfo {
    DWORD fileType;
    DWORD subtype;
    DWORD creator;
    LONG caps[7];
};

// Selector 22: one clip of the host's clip list. Kind 0 is a DV file clip,
// anything else a stretch the module shows black.
struct HostClipRecord {
    LONG kind;
    LONG reserved4;
    LONG reserved8;
    char name[256];
    DWORD fileType;
    LONG timebase;
    LONG units;
    LONG reserved280;
    LONG start;
    LONG end;
    LONG inPoint;
    LONG reserved296;
    float speed; // percent
};

enum HostClipKind : LONG { kHostMediaClip = 0, kHostFilteredClip = 1, kHostEffectClip = 2, kHostLayersClip = 3 };

// Every clip a layer node holds begins with its kind.
struct HostClip {
    LONG clipKind;
};

// A media clip: a file on the timeline.
struct HostMediaClip {
    LONG clipKind; // kHostMediaClip
    char name[260];
    DWORD fileType;        // 'AVIV' for an AVI
    DWORD codec;           // the AVI codec FourCC
    const void* titleData; // a title's data, or null
    DWORD clipFlags;
    LONG inPoint; // host time
    LONG start;   // host time
    double speed; // 1.0 is normal speed
    LONG timebase;
    LONG units;
    LONG length; // host time
};

struct HostLayerNode;

// Selectors 31, 51 and 52: a segment of the timeline, the descriptor the
// module builds its segments from.
struct SegmentDescriptor {
    LONG size; // sizeof(SegmentDescriptor)
    LONG kind;
    LONG start;    // host time
    LONG end;      // host time; 0x0FFFFFFF is the open end
    LONG timebase; // 2997 or 25
    LONG units;    // 100 or 1
    LONG nodeCount;
    HostLayerNode* nodes;
    HostLayerNode* layers; // the bottom layer, null without layers
};

constexpr LONG kOpenEnd = 0x0FFFFFFF;

// A key of a parameter track: its time (host time from the clip's start)
// and the parameter block there (none when empty).
struct HostKey {
    LONG time;
    const void* params;
    LONG paramSize;
};
struct HostKeyList {
    LONG count;
    const HostKey* keys;
};

// The timeline's layers of one segment, bottom first; track 0 is the video
// track under every superimposed one. A superimposed track's opacity keys
// each begin with a 32-bit value 0..256.
struct HostLayerNode {
    HostLayerNode* next;
    LONG track;
    HostClip* clip;
    HostKeyList opacity;
};

// A clip wrapped in a video filter: the filter's name, its instance data,
// its parameter keys (the first key's block holds its parameters), the clip
// it filters, and where it lies on the timeline.
struct HostFilteredClip {
    LONG clipKind; // kHostFilteredClip
    char filterName[64];
    DWORD instanceData;
    HostKeyList keys;
    HostClip* clip;
    LONG start;  // host time
    LONG length; // host time
};

// The host's transparency settings, the parameter block of the pseudo
// filter "Prem50 Transparency" wrapped around a superimposed clip.
struct HostTransparency {
    LONG keyKind; // 0 none, 4 alpha channel, 5 black matte, 6 white matte, others the host's own
    LONG reverse;
    LONG renderRequired;
};

// A transition between two clips: the effect's name, its reverse flag (the
// sources swap roles) and direction word, where it lies on the timeline,
// its parameter block (none: null) and its two source clips.
struct HostEffectClip {
    LONG clipKind; // kHostEffectClip
    char name[260];
    LONG reverse;
    DWORD direction;
    LONG start;    // host time
    LONG duration; // host time
    const void* params;
    LONG paramSize;
    HostClip* sourceA;
    HostClip* sourceB;
};

// What the playback module hands a transition or key module: one frame
// descriptor per picture and the record of the effect (xEffect's second
// argument points at a pointer to it).
struct HostEffectFrame {
    LONG width;
    LONG height;
    BYTE* pixels; // YUY2, lines top to bottom; null for an absent source
    LONG reserved[3];
    LONG width2;
    LONG height2;
    WORD scale[2];    // 4096, 4096
    LONG safeArea[4]; // left, top, right, bottom
};

struct HostEffectRecord {
    void* params;
    HostEffectFrame* source1;
    HostEffectFrame* source2;
    HostEffectFrame* destination;
    LONG position; // frame - the effect's start
    LONG length;   // frames
    BYTE reserved24[2];
    BYTE direction; // the low byte of the effect's direction word
    BYTE reserved27;
    LONG multiple; // 1: the segment holds more than one such effect
    const HostServices* services;
    LONG finish; // set by the module: the module is told when rendering ends
};

// The parameter blocks of the maker's key and picture-in-picture modules
// (the host keeps them as the modules' own; the stand-in modules read these).
// Picture in picture: the second source at half size, its top-left corner
// here (left rounded down to a pixel pair).
struct HostInsetParams {
    LONG left;
    LONG top;
};
// Chroma key: a pixel pair of the second source shows unless its U and V lie
// within tolerance (|U - u| + |V - v|) of the key colour.
struct HostChromaKeyParams {
    BYTE u;
    BYTE v;
    BYTE tolerance;
    BYTE reserved;
};
// Luminance key: a pixel pair of the second source shows where its mean
// luma ((Y0 + Y1) / 2, truncated) reaches the threshold.
struct HostLumaKeyParams {
    BYTE threshold;
    BYTE reserved[3];
};

// Layers nested inside a layer node.
struct HostLayersClip {
    LONG clipKind; // kHostLayersClip
    SegmentDescriptor segment;
};

// Selector 32.
struct HostQueryRecord {
    LONG reserved0;
    LONG reserved4;
    LONG time;
    LONG reserved12;
    LONG reserved16;
    LONG start;
    LONG end;
    LONG needsRender;
    LONG reserved32;
};

// Selector 44: the timeline shifted at a point.
struct HostShiftRecord {
    LONG reserved0;
    LONG track; // -1: all tracks
    LONG point; // host time
    LONG reserved12;
    LONG amount; // host time, negative to remove
};

// Selector 35.
struct HostFileStateRecord {
    LONG resume; // non-zero resumes, zero suspends
    LONG reserved4;
    LONG reserved8;
    char name[260];
};

// Selector 33: a frame of the timeline rendered for the host, from the
// layers the host describes, into one of its frames.
struct HostRenderRecord {
    LONG reserved0;
    LONG reserved4;
    LONG time;
    LONG timebase;
    LONG units; // host time per frame
    LONG reserved20;
    LONG nodeCount;
    HostLayerNode* nodes;
    HostLayerNode* layers;
    LONG reserved36[4];
    HostFrame destination;
};

// Selector 5: the preview window (a window handle) and its rectangle; also
// the display record the host's display function gets back.
struct HostWindowRecord {
    DWORD window;
    LONG top;
    LONG left;
    LONG width;
    LONG height;
};

// Selector 49: a frame the host rendered itself, shown on the board.
struct HostShowFrameRecord {
    LONG reserved0;
    LONG reserved4;
    HostFrame frame;
};

// Selector 50: the output size written back; mode 3 asks the module to
// follow the host's current position.
struct HostOutputRecord {
    LONG reserved0;
    LONG reserved4;
    LONG mode;
    LONG width;
    LONG height;
};

// Selector 7: go to a time.
struct HostGoToRecord {
    LONG time;
    LONG volume; // percent
};

// Selector 8: the position, written by the module.
struct HostPositionRecord {
    LONG time;
    LONG playing;
};

// Selector 9: play a range at a speed.
struct HostPlayRecord {
    LONG in;
    LONG out;
    LONG start;
    LONG loop;
    LONG speed;  // percent; negative plays backwards
    LONG volume; // percent
    void (*notify)(void* clipReference); // optional, called before playing
};

// Selector 15: step by frames; the time is written back.
struct HostStepRecord {
    LONG time;
    LONG step;
    LONG reserved8;
    LONG volume; // percent
};
