// The editor's on/off settings and its playback audio rate: which command
// flips which value, which are kept in the profile (section "Config") and
// the rules that turn menu entries off on DVCPRO and DVCAM boards.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <string>

namespace koedit {

enum ViewToggle : int {
    kToggleRepeat,          // 32864 "Repeat"
    kToggleSquarePixel,     // 32860 "SquarePixel"
    kToggleTracks34,        // 32845 "TransitChnnel34"
    kToggleCaptureTracks34, // 32808, not kept
    kToggleNoAudio,         // 32816, not kept
    kToggleSyncCamcoder,    // 32859 "SyncCamcoder"
    kToggleSeparate,        // 32885 "SeparateCapture"
    kToggleRipple,          // 32965 "RippleEdit"
    kToggleFixedMainAV,     // 32985 "FixedMainAV"
    kToggleFilmStrip,       // 33024 "ShowFilmStrip"
    kToggleWide,            // 33027 "16by9EditMode"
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
    // The playback audio mode of a rate command (32958, 32959, 32963,
    // 32960), or 0.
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
