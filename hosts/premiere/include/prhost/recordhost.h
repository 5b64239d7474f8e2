// A stand-in for the outside video editor as the host of a record module and
// a device-control module: it loads them from its plug-in folder, owns the
// records the editor would own and drives them selector by selector, the
// way its capture window does (cue the deck, then capture from the target).
#pragma once

#include "prhost/pluginhost.h"
#include "prhost/recordrecords.h"

#include <memory>
#include <string>
#include <vector>

class RecordHost : public PluginHost<RecordHost, RecordEntry> {
public:
    static std::unique_ptr<RecordHost> Load(const char* name = "Plug-ins/rm-Kova.prm")
    {
        return LoadHost(name, "RecEntry");
    }
    explicit RecordHost(RecordEntry entry);
    ~RecordHost();
    RecordHost(const RecordHost&) = delete;
    RecordHost& operator=(const RecordHost&) = delete;

    bool Loaded() const { return entry_ != nullptr; }
    LONG Call(DWORD selector, void* p1 = nullptr, void* p2 = nullptr);
    void SetVersion(LONG version) { standard_.version = version; }
    HostRecordStdRecord& Standard() { return standard_; }

    LONG Info(HostRecordInfo& info) { return Call(0, &info); }
    LONG Open(void** context, HWND window = 0);
    LONG Close(void* context) { return Call(3, context); }

    // One capture: the parameters the editor's capture window fills.
    struct Capture {
        std::string file;
        bool video = true;
        bool audio = true;
        bool still = false;
        WORD timeLimitSeconds = 0;
        LONG frameLimit = 0;
        bool refuseStart = false;
    };
    LONG Prepare(void* context, const Capture& capture);
    LONG Start(void* context) { return Call(5, context); }
    LONG Service(void* context) { return Call(6, context); }
    LONG Stop(void* context) { return Call(7, context); }
    LONG End(void* context) { return Call(8, context); }

    // What the module's callbacks told the host.
    struct StatusCall {
        std::string text;
        LONG frame;
    };
    std::vector<StatusCall> statusCalls;
    int startCalls = 0;
    // The status callback's answer: non-zero stops the capture.
    LONG statusAnswer = 0;

    // Blocks of the host's memory still allocated; with failAllocations
    // the host has no memory to give.
    LONG LiveBlocks() const { return liveBlocks_; }
    bool failAllocations = false;

private:
    static void* Allocate(std::size_t size);
    static void Dispose(void* block);
    static LONG OnStatus(void* data, const char* text, LONG frame);
    static LONG OnStart(void* data);

    RecordEntry entry_ = nullptr;
    HostMemoryFuncs memory_{};
    HostRecordCallbacks callbacks_{};
    HostRecordStdRecord standard_{};
    HostCaptureParams params_{};
    bool refuseStart_ = false;
    LONG liveBlocks_ = 0;
};

class DeviceHost : public PluginHost<DeviceHost, DeviceEntry> {
public:
    static std::unique_ptr<DeviceHost> Load(const char* name = "Plug-ins/X-Kova.prm")
    {
        return LoadHost(name, "xDevice");
    }
    explicit DeviceHost(DeviceEntry entry);
    ~DeviceHost();
    DeviceHost(const DeviceHost&) = delete;
    DeviceHost& operator=(const DeviceHost&) = delete;

    bool Loaded() const { return entry_ != nullptr; }
    SHORT Call(SHORT selector);
    HostDeviceRecord& Record() { return record_; }

    SHORT Open() { return Call(0); }
    SHORT Close() { return Call(5); }
    SHORT Dispose() { return Call(3); }
    SHORT Command(SHORT command, SHORT mode = 0, LONG timecode = 0);
    SHORT Capabilities(DWORD& features);
    SHORT Status(SHORT& mode, LONG& timecode);
    SHORT SetMode(SHORT mode) { return Command(2, mode); }
    SHORT Locate(LONG frame) { return Command(3, 0, frame); }
    SHORT Cue(LONG frame, SHORT preroll);
    SHORT Shuttle(SHORT speed) { return Command(5, speed); }
    SHORT Eject() { return Command(8); }
    SHORT PrepareRecord() { return Command(10); }

    // The host's answer to the module's abort query, and how often it asked.
    bool abort = false;
    int abortQueries = 0;
    int prepareCalls = 0;

private:
    static DeviceHandle NewHandle(LONG size);
    static void SetHandleSize(DeviceHandle handle, LONG size);
    static LONG GetHandleSize(DeviceHandle handle);
    static void DisposeHandle(DeviceHandle handle);
    static LONG AbortQuery();
    static void RecordPrepared();

    DeviceEntry entry_ = nullptr;
    HostHandleFuncs handles_{};
    HostDeviceFuncs device_{};
    HostDeviceServices services_{};
    HostDeviceRecord record_{};
    HostDeviceRecord* recordPointer_ = &record_;
};
