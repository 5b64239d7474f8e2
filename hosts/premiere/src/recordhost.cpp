/*
 * Plays the editor's side for two plug-in entry functions, one for recording and one for device
 * control. A constructor fills the callback tables and registers the object in a process-wide
 * pointer; later calls pass those tables to the entry with a selector. The plug-in calls back into
 * static functions, which find the host through that pointer or the data argument and then count,
 * record or refuse. Results thus gather in the host object, which has to outlive the plug-in's use
 * of its tables.
 */
#include "prhost/recordhost.h"

#include <cstdlib>
#include <cstring>

namespace {

// The callbacks are plain functions, as the editor's are: they reach the one
// host of each kind in the process through these.
RecordHost* g_recordHost = nullptr;
DeviceHost* g_deviceHost = nullptr;

// A handle: the block's address first, so that the handle points at it.
struct HostHandle {
    char* data;
    LONG size;
};

// The cast back holds because data is the first member, so its address is also that of the
// HostHandle. It fits handles made by NewHandle and no others.
HostHandle* HandleOf(DeviceHandle handle) { return reinterpret_cast<HostHandle*>(handle); }

} // namespace

// ---- RecordHost ----

RecordHost::RecordHost(RecordEntry entry) : entry_(entry)
{
    g_recordHost = this;
    memory_ = {&Allocate, nullptr, nullptr, &Dispose};
    callbacks_ = {nullptr, &memory_};
    standard_ = {3, &callbacks_};
}

RecordHost::~RecordHost()
{
    // A newer host may have taken the pointer over: with A built and then B, destroying A must
    // leave B registered.
    if (g_recordHost == this)
        g_recordHost = nullptr;
}

LONG RecordHost::Call(DWORD selector, void* p1, void* p2)
{
    return entry_ ? entry_(selector, &standard_, p1, p2) : kRecUnsupported;
}

LONG RecordHost::Open(void** context, HWND window)
{
    HostRecordOpen open{window};
    return Call(2, context, &open);
}

LONG RecordHost::Prepare(void* context, const Capture& capture)
{
    // The parameters live in the host, so their address stays good after Prepare returns. Clearing
    // them first drops the previous capture and leaves a zero behind the name, since strncpy stops
    // one byte short of the array.
    params_ = {};
    // OnStatus and OnStart cast their data argument back to RecordHost, so the plug-in has to pass
    // this value on unchanged.
    params_.callbackData = this;
    params_.still = capture.still;
    params_.recordVideo = capture.video;
    params_.recordAudio = capture.audio;
    params_.timeLimitSeconds = capture.timeLimitSeconds;
    std::strncpy(params_.fileName, capture.file.c_str(), sizeof params_.fileName - 1);
    params_.status = &OnStatus;
    params_.start = &OnStart;
    params_.frameLimit = capture.frameLimit;
    refuseStart_ = capture.refuseStart;
    return Call(4, context, &params_);
}

void* RecordHost::Allocate(std::size_t size)
{
    if (g_recordHost && g_recordHost->failAllocations)
        return nullptr;
    void* block = std::calloc(1, size);
    // Successful allocations count up and non-null disposals count down, so a balance of zero
    // means that the plug-in gave everything back.
    if (block && g_recordHost)
        ++g_recordHost->liveBlocks_;
    return block;
}

void RecordHost::Dispose(void* block)
{
    if (block && g_recordHost)
        --g_recordHost->liveBlocks_;
    std::free(block);
}

LONG RecordHost::OnStatus(void* data, const char* text, LONG frame)
{
    auto* host = static_cast<RecordHost*>(data);
    host->statusCalls.push_back({text ? text : "", frame});
    return host->statusAnswer;
}

LONG RecordHost::OnStart(void* data)
{
    auto* host = static_cast<RecordHost*>(data);
    ++host->startCalls;
    return host->refuseStart_ ? 1 : 0;
}

// ---- DeviceHost ----

DeviceHost::DeviceHost(DeviceEntry entry) : entry_(entry)
{
    g_deviceHost = this;
    handles_ = {{}, &NewHandle, &SetHandleSize, &GetHandleSize, &DisposeHandle};
    device_ = {nullptr, &RecordPrepared};
    services_ = {nullptr, &handles_, &device_};
    record_.services = &services_;
    record_.abortQuery = &AbortQuery;
}

DeviceHost::~DeviceHost()
{
    if (g_deviceHost == this)
        g_deviceHost = nullptr;
}

SHORT DeviceHost::Call(SHORT selector) { return entry_ ? entry_(selector, &recordPointer_) : SHORT(0); }

SHORT DeviceHost::Command(SHORT command, SHORT mode, LONG timecode)
{
    record_.command = command;
    record_.mode = mode;
    record_.timecode = timecode;
    return Call(2);
}

SHORT DeviceHost::Capabilities(DWORD& features)
{
    const SHORT result = Command(0);
    features = record_.features;
    return result;
}

SHORT DeviceHost::Status(SHORT& mode, LONG& timecode)
{
    const SHORT result = Command(1);
    mode = record_.mode;
    timecode = record_.timecode;
    return result;
}

SHORT DeviceHost::Cue(LONG frame, SHORT preroll)
{
    // Command sets command, mode and timecode but not preroll, so preroll goes in first. It stays
    // in the record for later commands.
    record_.preroll = preroll;
    return Command(4, 0, frame);
}

DeviceHandle DeviceHost::NewHandle(LONG size)
{
    auto* handle = static_cast<HostHandle*>(std::calloc(1, sizeof(HostHandle)));
    if (!handle)
        return nullptr;
    handle->data = static_cast<char*>(std::calloc(1, static_cast<std::size_t>(size)));
    handle->size = size;
    return &handle->data;
}

void DeviceHost::SetHandleSize(DeviceHandle handle, LONG size)
{
    HostHandle* h = HandleOf(handle);
    // The block may move, so a pointer read through the handle earlier goes stale. The handle
    // itself stays valid, as the HostHandle does not move. Added bytes are not zeroed, unlike
    // those from NewHandle.
    char* data = static_cast<char*>(std::realloc(h->data, static_cast<std::size_t>(size)));
    if (data) {
        h->data = data;
        h->size = size;
    }
}

LONG DeviceHost::GetHandleSize(DeviceHandle handle) { return HandleOf(handle)->size; }

void DeviceHost::DisposeHandle(DeviceHandle handle)
{
    HostHandle* h = HandleOf(handle);
    std::free(h->data);
    std::free(h);
}

LONG DeviceHost::AbortQuery()
{
    if (!g_deviceHost)
        return 0;
    ++g_deviceHost->abortQueries;
    return g_deviceHost->abort ? 1 : 0;
}

void DeviceHost::RecordPrepared()
{
    if (g_deviceHost)
        ++g_deviceHost->prepareCalls;
}
