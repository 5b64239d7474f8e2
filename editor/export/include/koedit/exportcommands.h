// The editor's three export commands: the MPEG file (through zrwmenc, or
// mpgout where zrwmenc is missing), the ASF file (ExpWma) and the QuickTime
// file (ExpMoov), each converting the whole timeline, which the converter
// pulls frame by frame; when they are offered; and what the user is told.
#pragma once

#include "koedit/commandids.h"
#include "platform/wintypes.h"

#include <ctime>
#include <string>

class CMltAvi;

namespace koedit {

// What the commands reach of the editor and the board.
class ExportHost {
public:
    virtual ~ExportHost() = default;
    virtual CMltAvi* Engine() = 0;
    virtual bool Pal() const = 0;
    virtual bool Wide() const = 0;
    // The project's path; empty for a project never saved.
    virtual std::string ProjectPath() const = 0;
    virtual std::string CurrentFolder() const = 0;
    virtual HWND MainWindow() const = 0;
    virtual DWORD OverScanWidth() const = 0;
    virtual DWORD OverScanHeight() const = 0;
    // The timeline's playback stopped, with redisplay.
    virtual void StopPlayback() = 0;
    // The current frame shown again on the board.
    virtual void RedisplayCurrentFrame() = 0;
    // A frame rendered for the converter, shown on the board's output.
    virtual void ShowFrame(const BYTE* dv) = 0;
    // The common memory's capture-busy flag and start lock.
    virtual void SetCaptureBusy(bool on) = 0;
    virtual void SetStartLock(bool on) = 0;
    // The device API's callback window.
    virtual HWND CallbackWindow() const = 0;
    virtual void SetCallbackWindow(HWND window) = 0;
};

// Which converters lie beside the program (looked for only in the
// program's and our library folders, never along a search path).
struct ExportPresence {
    bool mpegConverter = false; // mpgout with mpgcore and the video bridge
    bool mpegEncoder = false;   // zrwmenc
    bool asf = false;           // expwma
    bool quickTime = false;     // expmoov
    static ExportPresence Find();
};

struct ExportConditions {
    bool pal = false;
    bool hasClips = false;
    DWORD frameCount = 0;
    bool driverIdle = true;
    bool titleEditorOpen = false;
};

struct ExportMenu {
    bool mpeg = false;
    bool asf = false;
    bool quickTime = false;
};

ExportMenu ExportMenuState(const ExportPresence& presence, const ExportConditions& conditions);

enum class ExportOutcome { Written, Cancelled, Failed, NotLoaded };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::NotLoaded;
    std::string file; // what the converter wrote (or would have)
};

// The commands. A failure is shown to the user (one that came of a timeline
// frame that could not be read as the engine reports a failed read, with its
// cause); what a failed export left of its file is removed.
ExportResult ExportMpeg(ExportHost& host, const ExportPresence& presence);
ExportResult ExportWithPlugin(ExportHost& host, const char* library);

// After a plug-in's export: the written file opened with the desktop's
// handler, when it is a regular file written since started and the
// plug-in is not ExpMvx. True when it was handed over.
bool OpenExportedFile(const ExportResult& result, const char* library, std::time_t started);

// Texts.
inline constexpr const char* kExportFailed = "The file could not be written.";
inline constexpr const char* kPluginLoadError = "Load error EXP***.DLL";

} // namespace koedit
