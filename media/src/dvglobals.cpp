/*
 * Keeps the engine's shared state, g_dvEngine and the file-local settings, and fills it from the
 * device adjustments and the ini file. SelectDvStandard does this for a clip and hands the clip's
 * own settings back to its caller. NominalRate reads the geometry stored there, so the standard
 * has to be chosen first.
 */
#include "media/dvglobals.h"

#include "media/devicelink.h"
#include "platform/profile.h"

DvEngineGlobals g_dvEngine;

namespace {

EngineSettings g_settings;

constexpr DvFrameGeometry kNtsc = {0, 30, 480, 120000, 10, 48048, 1620, 1580, 44145, 1489, 1452, 32032, 1080, 1053};
constexpr DvFrameGeometry kPal = {1, 25, 576, 144000, 12, 48000, 1944, 1896, 44100, 1786, 1742, 32000, 1296, 1264};

constexpr LONG kModeThirtyTwoAs16 = 32016;
constexpr LONG kModeThirtyTwoAs12 = 32012;

} // namespace

const DvFrameGeometry& StandardGeometry(BOOL pal) { return pal ? kPal : kNtsc; }

void SetEngineSettings(const EngineSettings& settings) { g_settings = settings; }

const EngineSettings& GetEngineSettings() { return g_settings; }

// The mode is a plain rate or one of two codes for 32 kHz: 32016 stores 32000 with the flag set,
// 32012 stores 32000 with it cleared. A plain 32000 therefore reads back as 32012.
void SetOutputAudioMode(LONG mode)
{
    ChangeEngineSettings([mode](EngineSettings& s) {
        s.thirtyTwoAs16 = mode == kModeThirtyTwoAs16;
        s.outputAudioRate = (mode == kModeThirtyTwoAs16 || mode == kModeThirtyTwoAs12) ? 32000 : mode;
    });
}

LONG GetOutputAudioMode()
{
    const EngineSettings& s = GetEngineSettings();
    if (s.outputAudioRate == 32000)
        return s.thirtyTwoAs16 ? kModeThirtyTwoAs16 : kModeThirtyTwoAs12;
    return s.outputAudioRate;
}

LONG NominalRate(LONG rate)
{
    const DvFrameGeometry& g = g_dvEngine.geometry;
    switch (rate) {
    case 32000: return g.nominal32;
    case 44100: return g.nominal44;
    case 48000: return g.nominal48;
    default: return 0;
    }
}

void SelectLockedAudio()
{
    const DWORD format = EngineGetAdjustment(kAdjustDvFormat);
    // Format 258 counts only outside a module build, so SelectModuleBuild must run before this. It
    // sets both flags, while 257 sets lockedAudio alone.
    const bool dvcpro = format == 258 && !g_dvEngine.moduleBuild;
    g_dvEngine.lockedAudio = format == 257 || dvcpro;
    g_dvEngine.secondMode = dvcpro;
}

void SelectModuleBuild() { g_dvEngine.moduleBuild = TRUE; }

DvClipSettings SelectDvStandard()
{
    SelectLockedAudio();

    g_dvEngine.geometry = StandardGeometry(EngineGetAdjustment(kAdjustVideoStandard) == 1);

    const auto ini = [](const char* key) {
        // A key that is absent reads as 0.
        return static_cast<LONG>(GetPrivateProfileInt("KOVA", key, 0, "tirvane.ini"));
    };
    g_dvEngine.cameraAudio = ini("CanonAudio1");
    DvClipSettings settings;
    settings.cap32To48 = ini("CAP32TO48");
    settings.adjustPlayAudio = ini("AdjustPlayAudio");

    g_dvEngine.forcedRepack = FALSE;
    g_dvEngine.steppingIndicator = 0;
    ChangeEngineSettings([](EngineSettings& s) { s.videoOnly = FALSE; });
    return settings;
}
