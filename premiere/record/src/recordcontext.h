// One open of the record module: what the host gave at open and prepare,
// the preview's state and the capture thread. Allocated through the host's
// memory functions and zero-filled first, as the host expects of its blocks.
#pragma once

#include "capturethreads.h"
#include "preview.h"

#include "prhost/recordrecords.h"

#include <memory>
#include <string>

struct RecordContext {
    HostRecordStdRecord* host = nullptr;
    HWND previewWindow = 0;

    // The capture being prepared or run.
    std::string fileName;
    LONG frameLimit = 0; // 0: none
    LONG still = 0;
    LONG recordVideo = 0;
    LONG recordAudio = 0;
    HostStatusCallback status = nullptr;
    HostStartCallback start = nullptr;
    void* callbackData = nullptr;
    std::unique_ptr<CVidThread> video;
    std::unique_ptr<CAudThread> audio;

    // The preview.
    std::unique_ptr<RecordPreview> preview;
    BOOL previewActive = FALSE;
    BOOL previewEnabled = FALSE; // by the host
    HostPreviewPlacement placement{};
    // 0 nothing to post; 1 post Escape; 2 Escape and close; -1 posted.
    LONG escapeState = 0;

    CaptureThreadState* Thread() const { return video ? static_cast<CaptureThreadState*>(video.get()) : audio.get(); }
    CAVIThread* Engine() const { return video ? static_cast<CAVIThread*>(video.get()) : audio.get(); }
};

// Selectors of the capture (4 to 8) and of the preview (12 to 20).
LONG PrepareCapture(RecordContext& context, const HostCaptureParams& params);
LONG StartCapture(RecordContext& context);
LONG ServiceCapture(RecordContext& context);
LONG StopCapture(RecordContext& context);
LONG EndCapture(RecordContext& context);

LONG SwitchPreview(RecordContext& context, BOOL on);
LONG PreviewIdle(RecordContext& context);
LONG SetPreviewPlacement(RecordContext& context, HostPreviewPlacement& placement);
LONG GetPreviewPlacement(const RecordContext& context, HostPreviewPlacement& placement);
LONG PreviewRedraw(RecordContext& context);
LONG PreviewWindowEvent(RecordContext& context, const HostWindowEvent& event);
// Closing a context: the preview stopped when the host had enabled it.
void StopPreview(RecordContext& context);
