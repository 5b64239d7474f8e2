/*
 * Holds the on/off settings and the playback sample rate, read from the profile at construction
 * and written back at each change. Two tables tie command ids to toggles and to rate modes, and
 * the lookups and enable rules work from them and the DV format. A ViewToggle value indexes both
 * kToggles and values_, so a new toggle must take the same place in the enum and the table.
 */
#include "koedit/viewtoggles.h"

#include "koedit/commandids.h"
#include "platform/profile.h"

namespace koedit {

namespace {

struct ToggleEntry {
    int command;
    const char* key; // null: not kept
    bool fallback = false; // the value while the key is absent
};

// In ViewToggle order.
constexpr ToggleEntry kToggles[kToggleCount] = {
    {ID_SETTINGS_REPEAT, "Repeat"},
    {ID_SETTINGS_SQUARE_PIXEL, "SquarePixel"},
    {ID_SETTINGS_RECORD_TRACKS_3_4, "TransitChnnel34"},
    {ID_SETTINGS_CAPTURE_TRACKS_3_4, nullptr},
    {ID_SETTINGS_CAPTURE_NO_AUDIO, nullptr},
    {ID_SETTINGS_CAPTURE_WHILE_RECORDING, "SyncCamcoder"},
    {ID_SETTINGS_CAPTURE_REF_AVI, "SeparateCapture"},
    {ID_SETTINGS_RIPPLE, "RippleEdit"},
    {ID_SETTINGS_FIXED_MAIN_AV, "FixedMainAV"},
    {ID_SETTINGS_FILM_STRIP, "ShowFilmStrip", true},
    {ID_SETTINGS_WIDE, "16by9EditMode"},
};

struct RateEntry {
    int command;
    DWORD mode;
};

// The modes are not all plain hertz: the two 32 kHz entries add the sample size to 32000 to stay
// distinct, giving 32016 and 32012.
constexpr RateEntry kRates[] = {{ID_SETTINGS_AUDIO_48KHZ_16BIT, 48000},
                                {ID_SETTINGS_AUDIO_44KHZ_16BIT, 44100},
                                {ID_SETTINGS_AUDIO_32KHZ_16BIT, 32016},
                                {ID_SETTINGS_AUDIO_32KHZ_12BIT, 32012}};

} // namespace

ViewToggles::ViewToggles(const char* profile) : profile_(profile)
{
    // Any stored number but 0 means on. Entries without a key are not read.
    for (int t = 0; t < kToggleCount; ++t)
        if (kToggles[t].key)
            values_[t] = GetPrivateProfileInt("Config", kToggles[t].key, kToggles[t].fallback ? 1 : 0, profile_) != 0;
    rate_ = RateOfValue(GetPrivateProfileInt("Config", "PlaySampleRate", 48000, profile_));
}

std::optional<ViewToggle> ViewToggles::OfCommand(int command)
{
    for (int t = 0; t < kToggleCount; ++t)
        if (kToggles[t].command == command)
            return static_cast<ViewToggle>(t);
    return std::nullopt;
}

DWORD ViewToggles::RateOfCommand(int command)
{
    for (const RateEntry& r : kRates)
        if (r.command == command)
            return r.mode;
    // No mode has the value 0, so it marks a command that is no rate command.
    return 0;
}

DWORD ViewToggles::RateOfValue(DWORD value)
{
    // Anything unknown becomes 48000, including 0 and the plain 32000 that RateText can still
    // name.
    return value == 32012 || value == 32016 || value == 44100 ? value : 48000;
}

std::string ViewToggles::RateText(DWORD mode)
{
    switch (mode) {
    case 32000:
    case 32012: return "32kHz 12bit";
    case 32016: return "32kHz 16bit";
    case 44100: return "44.1kHz 16bit";
    case 48000: return "48kHz 16bit";
    default: return " ";
    }
}

bool ViewToggles::RateEnabled(int command, DWORD dvFormat)
{
    if (dvFormat == kDvFormatDvcpro)
        return false;
    // DVCAM rules out only 44.1 kHz, while DVCPRO has already refused every rate above.
    return !(dvFormat == kDvFormatDvcam && RateOfCommand(command) == 44100);
}

bool ViewToggles::ToggleEnabled(ViewToggle toggle, DWORD dvFormat)
{
    return !(dvFormat == kDvFormatDvcpro && (toggle == kToggleTracks34 || toggle == kToggleCaptureTracks34));
}

// Returns the new value. A toggle without a key changes in memory only.
bool ViewToggles::Flip(ViewToggle toggle)
{
    values_[toggle] = !values_[toggle];
    if (kToggles[toggle].key)
        WritePrivateProfileString("Config", kToggles[toggle].key, values_[toggle] ? "1" : "0", profile_);
    return values_[toggle];
}

void ViewToggles::SetPlaybackRate(DWORD mode)
{
    // Normalised before it is stored, so a mode of 22050 is kept and written as 48000.
    rate_ = RateOfValue(mode);
    WritePrivateProfileString("Config", "PlaySampleRate", std::to_string(rate_).c_str(), profile_);
}

} // namespace koedit
