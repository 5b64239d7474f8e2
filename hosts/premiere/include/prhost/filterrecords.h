// The outside video editor's filter interface: the record it hands a video
// filter through xFilter, and the suites, pixel maps and segment tree the
// filter reaches through it, as this host lays them out. The playback module
// calls a filter's entry with the same record (FilterCallRecord), its source
// and destination then pointing at FilterPictureRecords. Pointers are native:
// these live in memory only.
#pragma once

#include "prhost/playrecords.h"

// A filter's entry: selector, the record.
using FilterEntry = short (*)(short selector, struct FilterCallRecord* record);

// xFilter selectors.
enum FilterSelector : short {
    kFilterRealtime = -1, // the playback module's own call
    kFilterRender = 0,
    kFilterSetup = 1,
    kFilterCleanup = 4,
};

// Field processing: either bit set means one call per field.
constexpr WORD kFilterFieldsUpper = 0x100;
constexpr WORD kFilterFieldsLower = 0x200;

// Project settings the filter asks for (HostProjectFuncs::setting).
constexpr LONG kSettingWidth = 1;
constexpr LONG kSettingHeight = 2;
constexpr LONG kSettingPixelFormat = 6;

struct HostRect {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

// A 32-bit picture: bytes blue, green, red, alpha; rows bottom row first.
struct HostPixelMap {
    HostRect bounds;
    LONG rowBytes;
    LONG bitsPerPixel; // 32
    BYTE* pixels;
};

struct HostPixelFuncs {
    HostPixelMap* (*create)(const HostRect* bounds); // zeroed pixels; null when memory is short
    void (*dispose)(HostPixelMap* map);
    BYTE* (*pixels)(HostPixelMap* map);
    void (*bounds)(HostPixelMap* map, HostRect* bounds);
};

// The segment tree of one frame. Every node starts with its type.
enum HostSegmentNodeType : LONG { kSegmentClip = 0, kSegmentFilter = 1, kSegmentPair = 2 };

struct HostSegmentNode {
    LONG type;
};

struct HostSegmentClipNode {
    LONG type; // kSegmentClip
    char path[260];
};

struct HostSegmentFilterNode {
    LONG type; // kSegmentFilter
    char name[256];
    HostSegmentNode* input;
    LONG disabled; // non-zero: the filter is switched off
    BYTE flags;    // bit 0: the filter applies to its input clip
};

struct HostSegmentPairNode {
    LONG type; // kSegmentPair
    HostSegmentNode* inputs[2];
};

struct HostSegmentEntry {
    HostSegmentNode* node;
    HostSegmentEntry* next;
};

struct HostSegmentList {
    HostSegmentEntry* entries;
};

struct HostSegmentFuncs {
    // The tree of the frame; key is the record's segmentKey. Null when none.
    const HostSegmentList* (*query)(LONG frame, LONG key);
};

// What a filter reaches the host through: the services every module gets
// (memory, windows, project settings) and, for the editor's own calls, the
// pixel-map and segment suites (null in the playback module's calls).
struct HostFilterSuites {
    HostServices services;
    HostPixelFuncs* pixels;
    HostSegmentFuncs* segments;
};

// The third word is one frame's duration in the host's time units.
struct HostTimeBase {
    LONG scale;
    LONG sampleSize;
    LONG frameDuration;
};

struct FilterCallRecord {
    void* params;      // the filter's block: the filter creates it when null
    void* source;      // HostPixelMap* (editor) or FilterPictureRecord* (playback module)
    void* destination; // the same kinds
    LONG position;     // host time units; the playback module: frame, -1 to set up
    LONG duration;     // the clip's length, same units
    WORD fieldFlags;   // kFilterFields*
    const HostTimeBase* timeBase;
    LONG privateData; // non-zero: the project settings are not checked
    HostFilterSuites* suites;
    LONG segmentKey; // handed back to the segment query
};

// The playback module's picture record: YUY2 pixels (and for a source, its
// 16-bit weight plane and rectangle in the frame).
struct FilterPictureRecord {
    LONG width;
    LONG height;
    BYTE* pixels;
    WORD* alpha;
    HostRect rect;
    WORD opacityEven;
    WORD opacityOdd;
    HostRect safeArea;
    LONG bytesPerLine; // width * 2
};
