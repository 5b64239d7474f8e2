// The outside video editor's record-module and device-control interfaces:
// the records it hands a record module through RecEntry and a device-control
// module through xDevice, as this host lays them out. Fields keep the order
// and meaning the editor gives them; pointers are native (64-bit records in
// memory, never written to a file); fields the modules do not use are kept
// as reserved words so that the named ones stay in their places.
#pragma once

#include "prhost/playrecords.h"

#include "platform/wintypes.h"

// ---- Record module ----

// Results of RecEntry the editor defines.
enum HostRecordResult : LONG {
    kRecDone = 0,
    kRecUnsupported = 1,
    kRecBoardNotOpened = 5,
    kRecNoMemory = 6,
    kRecNoMoreFormats = 11,
    kRecStartRefused = 14,
};

// The record module's part of the editor's services: the memory functions.
struct HostRecordCallbacks {
    void* reserved;
    HostMemoryFuncs* memory;
};

struct HostRecordStdRecord {
    LONG version; // 0-1: 5.0, 2: 5.1, 3 and more: 6.0
    HostRecordCallbacks* callbacks;
};

using RecordEntry = LONG (*)(DWORD selector, HostRecordStdRecord* record, void* p1, void* p2);

// Selector 0: what the module captures, by word offset.
struct HostRecordInfo {
    DWORD reserved0;
    DWORD fileType;  // 'AVIV'
    DWORD classId;   // 'KOVA'
    DWORD flags[16]; // the editor's constant capability words
    DWORD reserved76[18];
    DWORD rate; // frames per `scale` seconds
    DWORD scale;
    DWORD width, height;
    DWORD maxWidth, maxHeight;
    DWORD packedSize; // width in the high 16 bits, height in the low
    DWORD defaultWidth, defaultHeight;
    DWORD reserved184[64];
    DWORD audioType; // 'WAVE'
};

// Selector 2: the editor's capture window.
struct HostRecordOpen {
    HWND window;
};

// Selector 4: one capture.
using HostStatusCallback = LONG (*)(void* data, const char* text, LONG frame);
using HostStartCallback = LONG (*)(void* data);
struct HostCaptureParams {
    void* callbackData;
    LONG still;
    LONG recordVideo;
    LONG recordAudio;
    BYTE reserved16[40];
    WORD timeLimitSeconds; // 0: none
    BYTE reserved58[8];
    char fileName[256];
    HostStatusCallback status; // non-zero answer: stop
    HostStartCallback start;   // non-zero answer: refuse the start
    LONG frameLimit;           // read from interface version 2 on; 0: use the time limit
};

// Selectors 15 and 18: where the preview lies in the window.
struct HostPreviewPlacement {
    HWND window;
    LONG top, left, width, height;
    LONG cleared;
};

// Selector 20: a message of the capture window.
struct HostWindowEvent {
    LONG reserved;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Selector 13: one audio format.
struct HostAudioFormat {
    LONG reserved;
    DWORD type; // 'RAW '
    BYTE reserved8[256];
    LONG subtype;
};

// Selector 19: the module's entry in the editor's settings menu.
struct HostSettingsMenu {
    LONG enabled;
    LONG hasDialog;
    char text[64];
};

// ---- Device-control module ----

using DeviceHandle = char**;

// The editor's handle functions, from the fifth entry on.
struct HostHandleFuncs {
    void* reserved[4];
    DeviceHandle (*newHandle)(LONG size);
    void (*setHandleSize)(DeviceHandle handle, LONG size);
    LONG (*getHandleSize)(DeviceHandle handle);
    void (*disposeHandle)(DeviceHandle handle);
};

// The second entry is called when a record to tape is prepared.
struct HostDeviceFuncs {
    void* reserved;
    void (*recordPrepared)();
};

struct HostDeviceServices {
    void* reserved;
    HostHandleFuncs* handles;
    HostDeviceFuncs* device;
};

struct HostDeviceRecord;
using HostRecordCallback = LONG (*)(HostDeviceRecord** handle, LONG value);

struct HostDeviceRecord {
    DeviceHandle privateData;
    SHORT command;   // selector 2's command
    SHORT mode;      // in and out; the shuttle speed of command 5
    LONG timecode;   // frame number, in and out
    SHORT dropFrame; // written by the status command
    SHORT frameRate; // 25 or 30
    DWORD features;  // written by command 0
    SHORT reserved20;
    SHORT preroll;        // frames, read by command 4
    LONG (*abortQuery)(); // non-zero: abort
    BYTE reserved32[16];
    HostRecordCallback recordCallback;
    void* reserved56;
    HostDeviceServices* services;
};

using DeviceEntry = SHORT (*)(SHORT selector, HostDeviceRecord** handle);
