// quicktime: our layer in place of the QuickTime services the QuickTime
// export calls: standard compression components for pictures and sound
// (their settings, asked for by code or by a small dialog), the movie export
// component that builds a .mov file from data procedures, memory blocks and
// handles, fixed-point numbers and file specifications.
//
// Movies are written over FFmpeg: pictures handed over as 'yuv2' are stored
// as 'yuv2' (or encoded as DV when the picture settings ask for 'dvc '),
// scaled to the exporter's width and height; sound handed over as 'sowt'
// is stored as 'sowt'.
#pragma once

#include <cstdint>

using OSErr = std::int16_t;
using OSType = std::uint32_t;
using Fixed = std::int32_t;
using ComponentResult = std::int32_t;
using TimeScale = std::int32_t;
using TimeValue = std::int32_t;
using Ptr = char*;
using Handle = char**;

constexpr OSType QtType(char a, char b, char c, char d)
{
    return static_cast<OSType>(static_cast<unsigned char>(a)) << 24 |
           static_cast<OSType>(static_cast<unsigned char>(b)) << 16 |
           static_cast<OSType>(static_cast<unsigned char>(c)) << 8 | static_cast<OSType>(static_cast<unsigned char>(d));
}

// Results.
constexpr OSErr kQtNoErr = 0;
constexpr OSErr kQtParamErr = -50;
constexpr OSErr kQtUserCanceled = -128;
constexpr OSErr kQtEndOfData = -39; // a data procedure has no more data
constexpr OSErr kQtAborted = -27;   // a data procedure's caller cancelled
constexpr OSErr kQtDiskFull = -34;
constexpr OSErr kQtIoErr = -36;
constexpr OSErr kQtNoMemory = -108;
constexpr OSErr kQtNoSuchSetting = -2000; // a setting the component does not have
constexpr OSErr kQtNoComponent = -3000;

struct ComponentRecord;
using ComponentInstance = ComponentRecord*;

// Standard compression settings ('sptl', 'tprl' for pictures).
struct SCSpatialSettings {
    OSType codecType;
    std::int32_t codec;
    std::int16_t depth;
    std::uint32_t spatialQuality; // 0 to 1023 (1023: lossless)
};
struct SCTemporalSettings {
    std::uint32_t temporalQuality;
    Fixed frameRate;
    std::int32_t keyFrameRate;
};

// A picture description handle's bytes ('vide'): size (4), codec type (4),
// reserved (6), data reference (2), version (2), revision (2), vendor (4),
// temporal and spatial quality (4 each), width and height (2 each),
// resolutions (4 each), data size (4), frame count (2), name (32, length
// prefixed), depth (2), colour table id (2): 86 bytes, big-endian.
// A sound description's ('soun'): size (4), format (4), reserved (6), data
// reference (2), version (2), revision (2), vendor (4), channels (2),
// sample size (2), compression id (2), packet size (2), sample rate (4,
// 16.16): 36 bytes, big-endian.

// One request of the exporter to a data procedure.
struct MovieExportGetDataParams {
    std::int32_t recordSize;
    std::int32_t trackID;
    TimeScale sourceTimeScale;
    TimeValue requestedTime;
    TimeValue actualTime;
    Ptr dataPtr;
    std::int32_t dataSize;
    Handle desc;
    OSType descType;
    std::int32_t descSeed;
    std::int32_t requestedSampleCount;
    std::int32_t actualSampleCount;
    TimeValue durationPerSample;
    std::int32_t sampleFlags;
};

using MovieExportGetPropertyProc = OSErr (*)(void* refcon, std::int32_t trackID, OSType property, void* value);
using MovieExportGetDataProc = OSErr (*)(void* refcon, MovieExportGetDataParams* params);

struct QtFileSpec {
    std::int16_t vRefNum;
    std::int32_t parID;
    unsigned char name[256]; // length-prefixed full path
};

// Components: standard compression ('scdi' with 'imag' or 'soun') and the
// movie exporter ('spit', 'MooV', 'appl', able to export from procedures).
constexpr std::uint32_t kQtExportFromProcedures = 0x8000;
ComponentInstance QtOpenDefaultComponent(OSType type, OSType subType);
// The first component of that type, subtype and maker whose flags match
// within the mask, opened; null when none.
ComponentInstance QtOpenMatchingComponent(OSType type, OSType subType, OSType manufacturer, std::uint32_t flags,
                                          std::uint32_t mask);
OSErr QtCloseComponent(ComponentInstance component);

// Standard compression: the settings by their codes ('sptl', 'tprl' for
// pictures; 'ssrt' Fixed, 'ssss' and 'sscc' 16-bit, 'ssct' OSType for sound;
// 'cdec' the codec's handle for both). A compressor this layer does not
// have is refused with kQtNoSuchSetting.
ComponentResult SCGetInfo(ComponentInstance component, OSType what, void* info);
ComponentResult SCSetInfo(ComponentInstance component, OSType what, void* info);
// The settings dialogs: kQtNoErr when the user confirmed, kQtUserCanceled else.
ComponentResult SCRequestImageSettings(ComponentInstance component);
ComponentResult SCRequestSequenceSettings(ComponentInstance component);

// Movie export from procedures: one source per track ('vide' or 'soun'),
// then the whole movie pulled into the file the alias names. Returns the
// first data procedure's error other than kQtEndOfData, or the file's error
// (kQtDiskFull for a full disk); a movie that failed leaves no file.
ComponentResult MovieExportAddDataSource(ComponentInstance exporter, OSType trackType, TimeScale scale,
                                         std::int32_t* trackID, MovieExportGetPropertyProc getProperty,
                                         MovieExportGetDataProc getData, void* refcon);
ComponentResult MovieExportFromProceduresToDataRef(ComponentInstance exporter, Handle dataRef, OSType dataRefType);

// Memory.
Ptr QtNewPointer(std::int32_t size);
void QtFreePointer(Ptr p);
Handle QtNewHandle(std::int32_t size);
void QtFreeHandle(Handle h);
std::int32_t QtHandleSize(Handle h);

// a / b as 16.16.
Fixed QtFixRatio(std::int16_t a, std::int16_t b);

// A file reference from a length-prefixed full path; an alias handle
// for it (type 'alis'), freed with QtFreeHandle.
OSErr QtMakeFileSpec(std::int16_t vRefNum, std::int32_t dirID, const unsigned char* path, QtFileSpec* spec);
OSErr QtNewAlias(const QtFileSpec* spec, Handle* alias);

namespace quicktime {

// Big-endian fields of descriptions.
std::uint16_t Get16(const char* p);
std::uint32_t Get32(const char* p);
void Put16(char* p, std::uint16_t v);
void Put32(char* p, std::uint32_t v);

} // namespace quicktime
