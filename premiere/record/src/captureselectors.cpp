// Selectors 4 to 8: one capture prepared, started, serviced, stopped and ended.
#include "recordapp.h"
#include "recordcontext.h"

#include "media/dvglobals.h"
#include "platform/lasterror.h"
#include "platform/timer.h"

#include <cstring>

LONG PrepareCapture(RecordContext& context, const HostCaptureParams& params)
{
    RecordModuleApp& app = TheRecordApp();
    context.still = params.still;
    context.recordVideo = params.recordVideo;
    if (params.still)
        return kRecUnsupported;
    context.recordAudio = params.recordAudio;
    context.fileName.assign(params.fileName, strnlen(params.fileName, sizeof params.fileName));
    context.status = params.status;
    context.start = params.start;
    context.callbackData = params.callbackData;
    LONG limit = app.TimecodeToFrame(0, 0, params.timeLimitSeconds, 0);
    if (app.HostVersion() >= 2 && params.frameLimit != 0)
        limit = params.frameLimit;
    context.frameLimit = limit;
    context.escapeState = 0;
    app.SetCommonWord(kCommonTargetFrame, 0xFFFFFFFFu);

    // The capture before, if the host did not end it.
    EndCapture(context);
    const DWORD threadLimit = limit > 0 ? static_cast<DWORD>(limit) : 0xFFFFFFFFu;
    if (params.recordVideo) {
        context.video = std::make_unique<CVidThread>();
        ChangeEngineSettings([&](EngineSettings& s) {
            s.separateCapture = app.SeparateCapture();
            s.videoOnly = params.recordAudio == 0;
        });
        context.video->SetFrameLimit(threadLimit);
    } else if (params.recordAudio) {
        context.audio = std::make_unique<CAudThread>();
        context.audio->SetFrameLimit(threadLimit);
    }
    return kRecDone;
}

LONG StartCapture(RecordContext& context)
{
    if (context.start && context.start(context.callbackData) != 0)
        return kRecStartRefused;
    CaptureThreadState* thread = context.Thread();
    if (!thread)
        return kRecDone;
    thread->StartTapePosition = static_cast<LONG>(TheRecordApp().CommonWord(kCommonTargetFrame));
    if (context.video)
        context.video->StartCapture(kJobCapture, context.fileName);
    else
        context.audio->StartCapture(kJobCapture, context.fileName);
    return kRecDone;
}

LONG ServiceCapture(RecordContext& context)
{
    CaptureThreadState* thread = context.Thread();
    if (!context.status || !thread)
        return kRecDone;
    if (const LONG result = thread->ThreadResult; result != kCaptureRunning) {
        // The host takes only the code; a capture that could not begin
        // leaves its cause as the host's last error.
        if (const EngineResult& cause = thread->Cause(); !cause)
            SetLastError(cause.code);
        return result;
    }
    if (context.status(context.callbackData, "", context.Engine()->GetDisplayFrame()) != 0)
        context.Engine()->RequestStop();
    return kRecDone;
}

LONG StopCapture(RecordContext& context)
{
    CAVIThread* engine = context.Engine();
    if (!engine)
        return kRecDone;
    // The worker writes what the ring still holds and closes the file first.
    engine->RequestStop();
    while (engine->IsBusy())
        Sleep(1);
    return kRecDone;
}

LONG EndCapture(RecordContext& context)
{
    // A capture the host did not stop (its window closed mid-capture) is
    // stopped first: the worker uses its thread object to the end.
    StopCapture(context);
    context.video.reset();
    context.audio.reset();
    return kRecDone;
}
