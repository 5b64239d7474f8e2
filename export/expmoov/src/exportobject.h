// The handle ExpMoov gives the host: one export's settings, buffers,
// QuickTime components and progress.
#pragma once

#include "expmoov/setupmodel.h"
#include "exportfeed/hostfeed.h"
#include "exportprocs.h"
#include "quicktime.h"

#include <atomic>
#include <string>

namespace expmoov {

// Where a QuickTime call's result was kept, shown with a failure.
enum Location {
    kLocPictureSpatial = 171,
    kLocPictureTemporal = 182,
    kLocSoundRate = 201,
    kLocSoundSize = 203,
    kLocSoundChannels = 205,
    kLocSoundProperty = 394,
    kLocPictureProperty = 413,
    kLocAddVideo = 449,
    kLocAddSound = 454,
    kLocExport = 468,
};

struct ExportObject {
    ExportRecord* record = nullptr;
    std::string outputPath; // the project's name with ".mov"
    int width = 720;
    int height = 480;
    bool videoOn = true;
    bool soundOn = true;
    bool replaceExisting = false;
    int location = 0; // the last kept QuickTime call
    int result = 0;
    Handle soundDesc = nullptr;
    Handle imageDesc = nullptr;
    std::int32_t soundTrack = 0;
    std::int32_t videoTrack = 0;
    ComponentInstance sound = nullptr;
    ComponentInstance image = nullptr;
    // The host's pictures as 'yuv2' and its sound, while the movie is written.
    exportfeed::HostFeed* feed = nullptr;
    long lastFetched = -1;         // the frame of picture
    const BYTE* picture = nullptr; // width x height x 2, 'yuv2'
    // Progress, written by the export thread, read by the dialog.
    std::atomic<long long> videoProgress{0};
    std::atomic<long long> soundProgress{0};
    std::atomic<bool> cancelled{false};

    // Keeps a QuickTime call's result with its location.
    OSErr Keep(int where, OSErr err)
    {
        location = where;
        result = err;
        return err;
    }
};

// 1 when the movie was written to path; the movie is written on a thread of
// its own while this one fetches the host's pictures and sound, running pump
// between (false cancels).
int ExportMovie(ExportObject& object, const std::string& path, const exportfeed::Pump& pump);

// The dialogs (shown only with an application object).
bool RunSetupDialog(ExportObject& object, SetupModel& model);
// Runs work while the progress dialog shows, handing it the pump that keeps
// the dialog answered; work's result.
int RunWithProgress(ExportObject& object, const std::function<int(const exportfeed::Pump&)>& work);

// Texts.
inline constexpr const char* kDiskFull = "Disk is full.";                                                    // 50
inline constexpr const char* kConversionFailed = "Conversion failed.";                                       // 220
inline constexpr const char* kCancelQuestion = "Do you want to cancel it?";                                  // 212
inline constexpr const char* kReplaceQuestion = "%s\nThis file already exists.  Do you want to replace it?"; // 213
inline constexpr const char* kCaption = "QuickTime";

} // namespace expmoov
