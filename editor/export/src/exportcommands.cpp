/*
 * Runs the timeline exports by loading a converter library and letting it pull pictures and sound
 * through plain callback functions. A command stores the host in g_host, stops playback, fills in
 * the converter's parameters and creates an ExportState for the time the conversion runs. The
 * callbacks find that state through ExportState::Current() and show each rendered frame on the
 * host. The read failure is copied out before the state goes, and Conclude then turns the result
 * into an outcome, tells the user and removes a failed file. The ExportState must exist before the
 * converter asks for its first frame, since without it the callbacks deliver nothing.
 */
#include "koedit/exportcommands.h"

#include "exportprocs.h"
#include "koedit/exportstate.h"
#include "media/enginemessages.h"
#include "media/mltavi.h"
#include "media/packedit.h"
#include "mpgout.h"
#include "platform/dialogs.h"
#include "platform/module.h"
#include "platform/process.h"
#include "zrwmenc.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace koedit {

namespace {

constexpr const char* kCaption = "KoEdit";

// The project's path, or "<current folder>/Untitled<extension>".
std::string ProjectName(const ExportHost& host, const char* extension)
{
    const std::string project = host.ProjectPath();
    if (!project.empty())
        return project;
    std::string folder = host.CurrentFolder();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + "Untitled" + extension;
}

// What an export goes through in every path: the busy flag and no timer
// notifications while it runs, all restored afterwards.
class ExportSession {
public:
    // The callback window is saved in the initializer list, before the body sets it to 0.
    explicit ExportSession(ExportHost& host) : host_(host), callbackWindow_(host.CallbackWindow())
    {
        host_.SetCaptureBusy(true);
        host_.SetCallbackWindow(0);
    }
    // Runs on every way out of the export, early returns included. The session is declared before
    // the Library, so the library is unloaded first and the host is restored after it.
    ~ExportSession()
    {
        host_.SetCaptureBusy(false);
        host_.SetCallbackWindow(callbackWindow_);
        host_.RedisplayCurrentFrame();
    }

private:
    ExportHost& host_;
    HWND callbackWindow_;
};

// Written at or after started: a product of this export.
bool WrittenSince(const std::string& path, std::time_t started)
{
    struct stat st;
    // False for an empty path, a missing file or a directory. Both times are compared in whole
    // seconds, so a file written in the very second the export began still counts.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime >= started;
}

// The outcome of a converter: a failure is shown unless the converter told
// it itself, and what it left of its file goes. A failure that came of a
// frame the timeline could not give is told as the copy of the timeline
// tells it: the clip, with the read's cause.
ExportResult Conclude(ExportHost& host, ExportOutcome outcome, const std::string& file, std::time_t started,
                      const ExportReadFailure& readFailure, bool toldByConverter = false)
{
    // Only a failure shows or removes anything. If the converter failed before touching its file,
    // an older file of the same name has an earlier time than started and is kept. A cause that
    // tests false means that a frame could not be read, and this is shown even when the converter
    // has told its own failure.
    if (outcome == ExportOutcome::Failed) {
        if (WrittenSince(file, started))
            std::remove(file.c_str());
        if (!readFailure.cause)
            ReportReadFailure(host.MainWindow(), readFailure.clip, readFailure.cause);
        else if (!toldByConverter)
            MessageBox(host.MainWindow(), kExportFailed, kCaption, MB_OK | MB_ICONSTOP);
    }
    return {outcome, file};
}

// The callbacks have no argument to carry the host, so it is kept here. Both export commands set
// it before loading a library, and the callbacks use it only once they have found a running
// ExportState.
ExportHost* g_host = nullptr;

// The converters' callbacks.
int EncoderVideo(DWORD frame, DWORD, DWORD, BYTE* picture, DWORD)
{
    ExportState* s = ExportState::Current();
    const BYTE* p = s ? s->Picture(frame) : nullptr;
    if (!p)
        return 0;
    // RenderedFrame is whatever Picture rendered last, so it is read only after Picture has
    // succeeded for this frame.
    g_host->ShowFrame(s->RenderedFrame());
    // YUY2 takes 2 bytes a pixel, so a line of 720 is 1440 bytes and a picture of 480 lines is
    // 691200. The encoder's buffer has to hold that much, or 829440 bytes on PAL, for wide
    // pictures too.
    std::memcpy(picture, p, 1440 * (g_host->Pal() ? 576 : 480));
    return 1;
}

DWORD EncoderAudio(DWORD position, DWORD count, std::int16_t* samples)
{
    ExportState* s = ExportState::Current();
    return s ? s->ReadAudio(position, count, samples) : 0;
}

BOOL MpgoutVideo(DWORD frame, BYTE* picture, BYTE* dv, int fieldMode)
{
    ExportState* s = ExportState::Current();
    // HalfPicture fills both buffers and also collects the frame's sound, which MpgoutAudio hands
    // over later. Sound therefore exists only for frames that were asked for here.
    if (!s || !s->HalfPicture(frame, picture, dv))
        return FALSE;
    // Applied to the DV frame before it is shown, so the output gets the frame with the field mode
    // set.
    SetPauseFieldMode(dv, fieldMode);
    g_host->ShowFrame(dv);
    return TRUE;
}

DWORD MpgoutAudio(BYTE* buffer)
{
    ExportState* s = ExportState::Current();
    return s ? s->TakeCollectedAudio(buffer) : 0;
}

// Two values for each stereo sample. The one buffer serves every PluginAudio call, so each call
// overwrites the sound of the one before.
std::int16_t g_pluginAudio[2 * kExportAudioChunk];

// Hands out the state's own picture without copying it, so the plug-in may not use the pointer
// once the export state is gone. Null means that the frame could not be made.
const void* PluginVideo(unsigned frame)
{
    ExportState* s = ExportState::Current();
    const BYTE* picture = s ? s->Picture(frame) : nullptr;
    if (picture)
        g_host->ShowFrame(s->RenderedFrame());
    return picture;
}

// On entry *count is the number of samples wanted, on return the number delivered. The request is
// cut to kExportAudioChunk, the size of the buffer. A negative position is answered with 0
// samples, because the cast to an unsigned number would turn it into a huge one.
const void* PluginAudio(int firstSample, unsigned* count)
{
    ExportState* s = ExportState::Current();
    if (!s || !count || firstSample < 0) {
        if (count)
            *count = 0;
        return g_pluginAudio;
    }
    *count = s->ReadAudio(static_cast<DWORD>(firstSample), std::min(*count, kExportAudioChunk), g_pluginAudio);
    return g_pluginAudio;
}

// Keeps the library loaded for as long as the object lives. Procedures taken from it become
// invalid when it goes, so it has to outlast every call through them.
struct Library {
    HMODULE module = nullptr;
    explicit Library(const char* name) : module(LoadLibrary(name)) {}
    ~Library()
    {
        if (module)
            FreeLibrary(module);
    }
};

ExportResult ExportWithMpgout(ExportHost& host, CMltAvi& engine)
{
    Library library("mpgout.dll");
    const auto convert = library.module ? reinterpret_cast<decltype(&ConvertTimeline2Mpeg1)>(
                                              GetProcAddress(library.module, "ConvertTimeline2Mpeg1"))
                                        : nullptr;
    // The default result is NotLoaded. It is returned before the start lock is taken, so there is
    // nothing to undo.
    if (!convert)
        return {};
    host.SetStartLock(true);
    int result;
    ExportReadFailure readFailure;
    {
        // The inner block ends the state before the lock is released and the current frame is
        // shown again. Its read failure has to be copied out first, because the state owns it. The
        // rate of 44100 is the same one passed to the converter.
        ExportState state(engine, host.Pal(), 44100);
        result = convert(host.MainWindow(), host.Pal(), state.TotalFrames(), host.Pal() ? 144000 : 120000, 44100,
                         MpgoutVideo, MpgoutAudio);
        readFailure = state.ReadFailure();
    }
    host.SetStartLock(false);
    host.RedisplayCurrentFrame();
    // mpgout removes what it could not finish; its file is its own to name.
    const ExportOutcome outcome = result == kMpgoutDone        ? ExportOutcome::Written
                                  : result == kMpgoutCancelled ? ExportOutcome::Cancelled
                                                               : ExportOutcome::Failed;
    return Conclude(host, outcome, {}, 0, readFailure);
}

// Calls the encoder library twice: first for its settings dialog, then for the encoding with what
// the user chose there. The state is created only in between, because the sound rate comes from
// the dialog.
ExportResult ExportWithEncoder(ExportHost& host, CMltAvi& engine)
{
    auto params = std::make_unique<MpegEncodeParams>();
    MpegEncodeSettings settings{};
    const bool pal = host.Pal();
    std::string base = ProjectName(host, "");
    const std::size_t slash = base.rfind('/');
    const std::size_t dot = base.rfind('.');
    // Only a dot after the last slash starts an extension: "/work/film.dvc" becomes "/work/film",
    // while "/work.old/film" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.resize(dot);
    params->size = sizeof(MpegEncodeParams);
    params->version = kMpegEncodeVersion;
    std::snprintf(params->baseName, sizeof params->baseName, "%s", base.c_str());
    std::snprintf(params->baseName2, sizeof params->baseName2, "%s", base.c_str());
    // Wide output gets a larger width here, but the pictures EncoderVideo delivers stay 720 pixels
    // wide.
    params->width = host.Wide() ? (pal ? 1024 : 856) : 720;
    params->height = pal ? 576 : 480;
    params->wide = host.Wide();
    params->frameCount = static_cast<DWORD>(engine.GetFrameCount());
    params->video = EncoderVideo;
    params->audio = EncoderAudio;
    const LONG mode = GetOutputAudioMode();
    // Both 32012 and 32016 are modes of 32 kHz sound; the encoder is given the plain rate.
    params->audioRate = mode == 32012 || mode == 32016 ? 32000 : static_cast<DWORD>(mode);
    params->audioSamples = ExportState::SamplesFor(params->frameCount, static_cast<LONG>(params->audioRate), pal);

    ExportSession session(host);
    Library library("zrwmenc.dll");
    // The error is read straight after the failed load, before another call can replace it.
    if (!library.module) {
        ReportFailure(host.MainWindow(), LastErrorResult());
        return {};
    }
    const auto dialog =
        reinterpret_cast<decltype(&RWMENC_ShowDialog)>(GetProcAddress(library.module, "RWMENC_ShowDialog"));
    const auto encode = reinterpret_cast<decltype(&RWMENC_Encode)>(GetProcAddress(library.module, "RWMENC_Encode"));
    if (!dialog || !encode) {
        ReportFailure(host.MainWindow(), LastErrorResult());
        return {};
    }
    // Anything but 1 ends the export as cancelled before a file is written, so the name returned
    // is only the proposed one. After a 1 the name is read back from the parameters with a bounded
    // length, in case the buffer is full and has no terminator.
    if (dialog(0, params.get(), &settings, host.MainWindow()) != 1)
        return {ExportOutcome::Cancelled, base + ".mpg"};
    // The dialog lets the user choose another file.
    const std::string file = std::string(params->baseName, strnlen(params->baseName, sizeof params->baseName)) + ".mpg";
    // Taken after the dialog closes, so a file written by something else while it was open does
    // not count as this export's.
    const std::time_t started = std::time(nullptr);
    int written;
    ExportReadFailure readFailure;
    {
        ExportState state(engine, pal, static_cast<LONG>(settings.audioRate));
        // The rate chosen in the dialog may differ from the one proposed, so the rate and the
        // sample count are set again together. The count comes from the state, and so agrees with
        // the limit at which ReadAudio stops.
        params->audioRate = settings.audioRate;
        params->audioSamples = state.AudioLimit();
        written = encode(1, params.get(), &settings, host.MainWindow());
        readFailure = state.ReadFailure();
    }
    const ExportOutcome outcome = written == 1                  ? ExportOutcome::Written
                                  : written == kRwmencCancelled ? ExportOutcome::Cancelled
                                                                : ExportOutcome::Failed;
    return Conclude(host, outcome, file, started, readFailure);
}

} // namespace

ExportPresence ExportPresence::Find()
{
    ExportPresence p;
    // The mpgout route needs all three libraries; with one of them missing it is not offered.
    p.mpegConverter = LibraryExists("vidbridge.dll") && LibraryExists("mpgout.dll") && LibraryExists("mpgcore.dll");
    p.mpegEncoder = LibraryExists("zrwmenc.dll");
    p.asf = LibraryExists("expwma.dll");
    p.quickTime = LibraryExists("expmoov.dll");
    return p;
}

ExportMenu ExportMenuState(const ExportPresence& presence, const ExportConditions& c)
{
    // The timeline must hold at least one second: 25 frames on PAL, 30 otherwise.
    const bool ready = c.hasClips && c.frameCount >= (c.pal ? 25u : 30u) && c.driverIdle && !c.titleEditorOpen;
    // Without zrwmenc the MPEG export is offered only when the project is not PAL, whereas with it
    // the standard does not matter.
    return {ready && (presence.mpegEncoder || (presence.mpegConverter && !c.pal)), ready && presence.asf,
            ready && presence.quickTime};
}

ExportResult ExportMpeg(ExportHost& host, const ExportPresence& presence)
{
    CMltAvi* engine = host.Engine();
    if (!engine)
        return {};
    g_host = &host;
    host.StopPlayback();
    // The encoder has precedence whenever it was found. If it then fails to load, the result is
    // NotLoaded and mpgout is not tried instead.
    if (presence.mpegEncoder)
        return ExportWithEncoder(host, *engine);
    if (presence.mpegConverter)
        return ExportWithMpgout(host, *engine);
    return {};
}

// Takes the plug-in through open, setup, prepare, exportMovie, finish, the two name calls and
// close. Once open has given a handle, close is called however the steps between turn out.
ExportResult ExportWithPlugin(ExportHost& host, const char* libraryName)
{
    CMltAvi* engine = host.Engine();
    if (!engine)
        return {};
    g_host = &host;
    host.StopPlayback();
    const bool pal = host.Pal();
    const std::string project = ProjectName(host, ".dvc");
    // The record points to this local and to the characters of project, so both have to live until
    // the plug-in has been closed.
    ExportCallbacks callbacks{sizeof(ExportCallbacks), PluginVideo, PluginAudio};
    const LONG mode = GetOutputAudioMode();
    ExportRecord record{};
    record.size = sizeof(ExportRecord);
    record.callbacks = &callbacks;
    record.parent = host.MainWindow();
    record.projectFileName = project.c_str();
    record.width = 720;
    record.height = pal ? 576 : 480;
    record.stride = 1440;
    record.pal = pal;
    record.wide = host.Wide();
    record.frameCount = static_cast<DWORD>(engine->GetFrameCount());
    record.sampleRate = mode == 32012 || mode == 32016 ? 32000 : static_cast<DWORD>(mode);
    record.channels = 2;
    record.sampleCount = ExportState::SamplesFor(record.frameCount, static_cast<LONG>(record.sampleRate), pal);
    record.overScanWidth = host.OverScanWidth();
    record.overScanHeight = host.OverScanHeight();

    ExportSession session(host);
    Library library(libraryName);
    if (!library.module) {
        ReportFailure(host.MainWindow(), LastErrorResult());
        return {};
    }
    const auto* procs = reinterpret_cast<const ExportProcTable*>(GetProcAddress(library.module, kExportProcsName));
    if (!procs) {
        ReportFailure(host.MainWindow(), LastErrorResult());
        return {};
    }
    // Every entry is checked before the first call, so an incomplete table ends in a message and
    // not in a call through a null pointer midway.
    if (!procs->open || !procs->setup || !procs->prepare || !procs->exportMovie || !procs->finish ||
        !procs->outputName || !procs->secondName || !procs->close) {
        MessageBox(host.MainWindow(), kPluginLoadError, kCaption, MB_OK | MB_ICONINFORMATION);
        return {};
    }
    // Without a handle there is nothing to close, and the export counts as cancelled.
    const ExportHandle handle = procs->open(&record);
    if (!handle)
        return {ExportOutcome::Cancelled, {}};
    // Stays Cancelled when setup or prepare returns false, so Conclude neither shows a message nor
    // removes a file then.
    ExportOutcome outcome = ExportOutcome::Cancelled;
    std::string file;
    ExportReadFailure readFailure;
    const std::time_t started = std::time(nullptr);
    if (procs->setup(&record, handle)) {
        // Counted again because setup gets the record and may have changed its sample rate or
        // frame count.
        record.sampleCount = ExportState::SamplesFor(record.frameCount, static_cast<LONG>(record.sampleRate), pal);
        if (procs->prepare(&record, handle)) {
            // The state covers exportMovie alone. A callback made from any other step finds no
            // current export and gets no picture and 0 samples.
            ExportState state(*engine, pal, static_cast<LONG>(record.sampleRate));
            outcome = procs->exportMovie(&record, handle) ? ExportOutcome::Written : ExportOutcome::Failed;
            readFailure = state.ReadFailure();
        }
        // Follows every successful setup, even when prepare refused. The output name is asked for
        // after it and copied into a string before close, since the characters belong to the
        // plug-in.
        procs->finish(&record, handle);
        const char* name = procs->outputName(&record, handle);
        file = name ? name : "";
        procs->secondName(&record, handle);
    }
    procs->close(&record, handle);
    // A plug-in tells its own failures, and answers a user's cancel midway
    // the same way without a word: the editor adds nothing to either.
    return Conclude(host, outcome, file, started, readFailure, true);
}

// The library name is compared exactly, so it has to be passed in lower case as "expmvx.dll" to be
// recognised. The caller has to take started before the export begins, or a file just written
// could look too old to open.
bool OpenExportedFile(const ExportResult& result, const char* library, std::time_t started)
{
    if (result.outcome != ExportOutcome::Written || std::strcmp(library, "expmvx.dll") == 0 ||
        !WrittenSince(result.file, started))
        return false;
    return OpenWithShell(result.file);
}

} // namespace koedit
