// The editor's on/off settings and its playback audio rate: which command
// flips which value, which are kept in the profile (section "Config") and
// the rules that turn menu entries off on DVCPRO and DVCAM boards.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <string>

namespace koedit {

enum ViewToggle : int {
    kToggleRepeat,          // ID_SETTINGS_REPEAT "Repeat"
    kToggleSquarePixel,     // ID_SETTINGS_SQUARE_PIXEL "SquarePixel"
    kToggleTracks34,        // ID_SETTINGS_RECORD_TRACKS_3_4 "TransitChnnel34"
    kToggleCaptureTracks34, // ID_SETTINGS_CAPTURE_TRACKS_3_4, not kept
    kToggleNoAudio,         // ID_SETTINGS_CAPTURE_NO_AUDIO, not kept
    kToggleSyncCamcoder,    // ID_SETTINGS_CAPTURE_WHILE_RECORDING "SyncCamcoder"
    kToggleSeparate,        // ID_SETTINGS_CAPTURE_REF_AVI "SeparateCapture"
    kToggleRipple,          // ID_SETTINGS_RIPPLE "RippleEdit"
    kToggleFixedMainAV,     // ID_SETTINGS_FIXED_MAIN_AV "FixedMainAV"
    kToggleFilmStrip,       // ID_SETTINGS_FILM_STRIP "ShowFilmStrip"
    kToggleWide,            // ID_SETTINGS_WIDE "16by9EditMode"
    kToggleCount,
};

// The board's DV format (adjustment 264): 257 DVCAM, 258 DVCPRO.
inline constexpr DWORD kDvFormatDvcam = 257;
inline constexpr DWORD kDvFormatDvcpro = 258;

class ViewToggles {
public:
    // Reads the kept values from the profile.
    explicit ViewToggles(const char* profile);

    // The toggle of a menu command, or nothing.
    static std::optional<ViewToggle> OfCommand(int command);
    // The playback audio mode of a rate command (ID_SETTINGS_AUDIO_48KHZ_16BIT, ID_SETTINGS_AUDIO_44KHZ_16BIT,
    // ID_SETTINGS_AUDIO_32KHZ_16BIT, ID_SETTINGS_AUDIO_32KHZ_12BIT), or 0.
    static DWORD RateOfCommand(int command);
    // 32012, 32016 and 44100 stay; anything else is 48000.
    static DWORD RateOfValue(DWORD value);
    // The status bar's text of a mode.
    static std::string RateText(DWORD mode);
    // A rate command's entry on a board of that DV format.
    static bool RateEnabled(int command, DWORD dvFormat);
    // The toggle's entry on a board of that DV format.
    static bool ToggleEnabled(ViewToggle toggle, DWORD dvFormat);

    bool Get(ViewToggle toggle) const { return values_[toggle]; }
    // Flips the value and keeps it when it is kept; the new value.
    bool Flip(ViewToggle toggle);
    // Sets it without keeping it (a project's or play list's 16:9 mode).
    void Set(ViewToggle toggle, bool on) { values_[toggle] = on; }

    DWORD PlaybackRate() const { return rate_; }
    // Sets and keeps the mode ("PlaySampleRate").
    void SetPlaybackRate(DWORD mode);

private:
    const char* profile_;
    bool values_[kToggleCount] = {};
    DWORD rate_ = 48000;
};

} // namespace koedit
