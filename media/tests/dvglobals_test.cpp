/*
 * Puts values into the fake board's adjustments or the ini file, runs SelectDvStandard and checks
 * what it leaves in g_dvEngine, in the engine settings and in the clip settings it returns. The
 * order matters: the selection reads its sources once, so a changed adjustment has no effect
 * before the next call. The output audio mode is tested apart from this, as a value that is set
 * and read back.
 */
#include "media/dvglobals.h"

#include "mediatest.h"
#include "platform/profile.h"

namespace {

using mediatest::Board;

class DvGlobalsTest : public mediatest::MediaTest {};

} // namespace

TEST_F(DvGlobalsTest, TheStandardFollowsTheAdjustment)
{
    struct Case {
        DWORD standard;
        LONG frameSize, sequences, fps, lines;
    } cases[] = {{1, 144000, 12, 25, 576}, {0, 120000, 10, 30, 480}, {2, 120000, 10, 30, 480}};
    for (const Case& c : cases) {
        Board().adjustments[257] = c.standard;
        SelectDvStandard();
        const DvFrameGeometry& g = g_dvEngine.geometry;
        // A sequence takes 12000 bytes, so 10 of them make 120000 and 12 make 144000.
        EXPECT_EQ(g.frameSize, c.frameSize) << c.standard;
        EXPECT_EQ(g.sequences, c.sequences);
        EXPECT_EQ(g.framesPerSecond, c.fps);
        EXPECT_EQ(g.lines, c.lines);
        EXPECT_EQ(NominalRate(44100), c.standard == 1 ? 44100 : 44145);
        // A rate that DV audio does not have yields 0.
        EXPECT_EQ(NominalRate(22050), 0);
    }
    // These two are NTSC limits and rely on the table ending with a case that is not PAL.
    EXPECT_EQ(g_dvEngine.geometry.min48, 1580);
    EXPECT_EQ(g_dvEngine.geometry.max32, 1080);
}

// The outside editor's modules' build locks DVCAM's audio alone and knows
// no DVCPRO packs.
TEST_F(DvGlobalsTest, TheDvFormatSetsAudioLockAndDvcproPacks)
{
    struct Case {
        bool moduleBuild;
        DWORD format;
        BOOL locked, second;
    } cases[] = {{false, 258, TRUE, TRUE},  {false, 257, TRUE, FALSE}, {false, 256, FALSE, FALSE},
                 {true, 258, FALSE, FALSE}, {true, 257, TRUE, FALSE},  {true, 256, FALSE, FALSE}};
    for (const Case& c : cases) {
        // The selection does not take the module build back, so the cases of the normal build have
        // to come first in the table.
        if (c.moduleBuild)
            SelectModuleBuild();
        Board().adjustments[264] = c.format;
        SelectDvStandard();
        EXPECT_EQ(g_dvEngine.lockedAudio, c.locked) << c.format << " module " << c.moduleBuild;
        EXPECT_EQ(g_dvEngine.secondMode, c.second) << c.format << " module " << c.moduleBuild;
    }
    g_dvEngine.moduleBuild = FALSE;
}

TEST_F(DvGlobalsTest, SettingsFromTirvaneIniAndFlagsCleared)
{
    WritePrivateProfileString("KOVA", "CanonAudio1", "2", "tirvane.ini");
    WritePrivateProfileString("KOVA", "CAP32TO48", "1", "tirvane.ini");
    WritePrivateProfileString("KOVA", "AdjustPlayAudio", "1", "tirvane.ini");
    // Set before the selection, so that there is something to clear: videoOnly must go while
    // separateCapture stays.
    SetEngineSettings({.videoOnly = TRUE, .separateCapture = TRUE});
    g_dvEngine.forcedRepack = TRUE;
    g_dvEngine.steppingIndicator = 2;
    const DvClipSettings settings = SelectDvStandard();
    EXPECT_EQ(g_dvEngine.cameraAudio, 2);
    // The ini values part ways: the camera mode goes into the engine's globals, the other two come
    // back in the returned settings.
    EXPECT_EQ(settings.cap32To48, 1);
    EXPECT_EQ(settings.adjustPlayAudio, 1);
    EXPECT_FALSE(GetEngineSettings().videoOnly);
    EXPECT_TRUE(GetEngineSettings().separateCapture) << "the program's other settings stay";
    EXPECT_FALSE(g_dvEngine.forcedRepack);
    EXPECT_EQ(g_dvEngine.steppingIndicator, 0);
}

TEST_F(DvGlobalsTest, OutputAudioMode)
{
    // Mode and report differ in one case: a plain 32000 means 12-bit samples and is read back as
    // 32012.
    struct Case {
        LONG mode, rate;
        BOOL sixteen;
        LONG reported;
    } cases[] = {{32016, 32000, TRUE, 32016}, {32012, 32000, FALSE, 32012}, {32000, 32000, FALSE, 32012},
                 {0, 0, FALSE, 0},           {44100, 44100, FALSE, 44100}, {48000, 48000, FALSE, 48000}};
    for (const Case& c : cases) {
        SetOutputAudioMode(c.mode);
        EXPECT_EQ(GetEngineSettings().outputAudioRate, c.rate) << c.mode;
        EXPECT_EQ(GetEngineSettings().thirtyTwoAs16, c.sixteen) << c.mode;
        EXPECT_EQ(GetOutputAudioMode(), c.reported) << c.mode;
    }
}
