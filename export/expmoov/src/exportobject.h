// The handle ExpMoov gives the host: one export's settings, buffers,
// QuickTime components and progress.
#pragma once

#include "expmoov/setupmodel.h"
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
    Ptr picture = nullptr; // width x height x 2, 'yuv2'
    Handle soundDesc = nullptr;
    Handle imageDesc = nullptr;
    std::int32_t soundTrack = 0;
    std::int32_t videoTrack = 0;
    ComponentInstance sound = nullptr;
    ComponentInstance image = nullptr;
    long lastFetched = -1; // the frame converted into picture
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

// The export thread's work: 1 when the movie was written to path.
int ExportMovie(ExportObject& object, const std::string& path);

// The dialogs (shown only with an application object).
bool RunSetupDialog(ExportObject& object, SetupModel& model);
// Runs work on a thread while the progress dialog shows; work's result.
int RunWithProgress(ExportObject& object, const std::function<int()>& work);

// Texts.
inline constexpr const char* kDiskFull = "Disk is full.";                                                    // 50
inline constexpr const char* kConversionFailed = "Conversion failed.";                                       // 220
inline constexpr const char* kCancelQuestion = "Do you want to cancel it?";                                  // 212
inline constexpr const char* kReplaceQuestion = "%s\nThis file already exists.  Do you want to replace it?"; // 213
inline constexpr const char* kCaption = "QuickTime";

} // namespace expmoov
