// The editor's settings: kept and not kept toggles, the playback rates and
// the entries a DVCPRO or DVCAM board turns off.
#include "koedit/viewtoggles.h"

#include "koedit/commandids.h"
#include "platform/profile.h"

#include "kova/testsupport.h"

#include <gtest/gtest.h>

using namespace koedit;

namespace {

TEST(ViewToggles, KeptTogglesComeBackAndTheOthersDoNot)
{
    // Both objects below use the same profile name, and the fixture is declared first so that it
    // outlives them.
    kova::test::PrivateFolders folders;
    {
        ViewToggles toggles("KoEdit.ini");
        EXPECT_FALSE(toggles.Get(kToggleRipple));
        EXPECT_TRUE(toggles.Get(kToggleFilmStrip)); // shown until switched off
        EXPECT_FALSE(toggles.Flip(kToggleFilmStrip));
        EXPECT_TRUE(toggles.Flip(*ViewToggles::OfCommand(ID_SETTINGS_RIPPLE)));
        EXPECT_TRUE(toggles.Flip(*ViewToggles::OfCommand(ID_SETTINGS_WIDE)));
        // This one goes through Flip like the toggles above, yet the second object must read it as
        // off: being flipped does not make a toggle a kept one.
        EXPECT_TRUE(toggles.Flip(*ViewToggles::OfCommand(ID_SETTINGS_CAPTURE_NO_AUDIO)));
        toggles.Set(kToggleRepeat, true); // set, not kept
        toggles.SetPlaybackRate(32016);
    }
    // The first object is gone by now, so what this one knows can only have come from the profile.
    ViewToggles again("KoEdit.ini");
    EXPECT_TRUE(again.Get(kToggleRipple));
    EXPECT_TRUE(again.Get(kToggleWide));
    EXPECT_FALSE(again.Get(kToggleFilmStrip));
    EXPECT_FALSE(again.Get(kToggleNoAudio));
    EXPECT_FALSE(again.Get(kToggleRepeat));
    EXPECT_EQ(again.PlaybackRate(), 32016u);
    char value[16] = {};
    // Reading the entry directly pins its name and its stored form, "1" for on, which a check
    // through Get alone would not notice.
    GetPrivateProfileString("Config", "16by9EditMode", "", value, sizeof value, "KoEdit.ini");
    EXPECT_STREQ(value, "1");
    EXPECT_FALSE(ViewToggles::OfCommand(ID_SETTINGS_EDIT_DEFAULTS));
}

TEST(ViewToggles, RatesByCommandAndValueAndTheirBoards)
{
    // The middle value is a mode, not always a rate in hertz: 32016 and 32012 are both 32 kHz and
    // differ in the 16 or 12 bits.
    const std::tuple<int, DWORD, const char*> rates[] = {
        {ID_SETTINGS_AUDIO_48KHZ_16BIT, 48000, "48kHz 16bit"},
        {ID_SETTINGS_AUDIO_44KHZ_16BIT, 44100, "44.1kHz 16bit"},
        {ID_SETTINGS_AUDIO_32KHZ_16BIT, 32016, "32kHz 16bit"},
        {ID_SETTINGS_AUDIO_32KHZ_12BIT, 32012, "32kHz 12bit"},
    };
    for (const auto& [command, mode, text] : rates) {
        EXPECT_EQ(ViewToggles::RateOfCommand(command), mode);
        EXPECT_EQ(ViewToggles::RateText(mode), text);
        EXPECT_FALSE(ViewToggles::RateEnabled(command, kDvFormatDvcpro));
        EXPECT_EQ(ViewToggles::RateEnabled(command, kDvFormatDvcam), mode != 44100);
        EXPECT_TRUE(ViewToggles::RateEnabled(command, 256));
    }
    // 32000 is none of the four modes, so it falls back to 48000.
    EXPECT_EQ(ViewToggles::RateOfValue(32000), 48000u);
    EXPECT_EQ(ViewToggles::RateOfValue(44100), 44100u);
    EXPECT_FALSE(ViewToggles::ToggleEnabled(kToggleTracks34, kDvFormatDvcpro));
    EXPECT_FALSE(ViewToggles::ToggleEnabled(kToggleCaptureTracks34, kDvFormatDvcpro));
    EXPECT_TRUE(ViewToggles::ToggleEnabled(kToggleTracks34, kDvFormatDvcam));
    EXPECT_TRUE(ViewToggles::ToggleEnabled(kToggleWide, kDvFormatDvcpro));
}

} // namespace
