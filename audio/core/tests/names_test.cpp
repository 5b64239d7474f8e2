// KoAudio's command line, its WAVE names and the base name of its automatic
// recordings.
#include "koaudio/names.h"

#include <gtest/gtest.h>

using namespace koaudio;

TEST(AudioCommandLine, JobFrameAndFile)
{
    struct Case {
        std::vector<std::string> args;
        bool job;
        LONG frame;
        std::string file;
    } cases[] = {
        {{}, false, -1, ""},
        {{"/335"}, true, -1, ""},
        {{"/335", "0"}, true, 0, ""},
        {{"/335", "75"}, true, 75, ""},
        {{"/335", "120"}, true, 120, ""},
        // Reading stops at the first character that is no digit.
        {{"/335", "12x4"}, true, 12, ""},
        {{"/335", "-5"}, true, 0, ""},
        // The value stops at the largest frame number instead of wrapping.
        {{"/335", "99999999999999999999"}, true, 0x7FFFFFFF, ""},
        {{"/tmp/take 1.wav"}, false, -1, "/tmp/take 1.wav"},
    };
    for (const Case& c : cases) {
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.editorJob, c.job) << testing::PrintToString(c.args);
        EXPECT_EQ(line.jobFrame, c.frame) << testing::PrintToString(c.args);
        EXPECT_EQ(line.file, c.file);
    }
}

TEST(AudioNames, WaveNames)
{
    for (const char* good : {"a.wav", "/x/Take.WAV", "clip.Wav"})
        EXPECT_TRUE(IsWaveName(good)) << good;
    for (const char* bad : {"a.wave", ".wav", "/x/.wav", "nodot", "wav", ""})
        EXPECT_FALSE(IsWaveName(bad)) << bad;
}

TEST(AudioNames, AutomaticBaseName)
{
    EXPECT_EQ(AutomaticBaseName("Clip"), "Clip.wav");
    EXPECT_EQ(AutomaticBaseName("Clip0000.WAV"), "Clip0000.WAV");
    EXPECT_EQ(AutomaticBaseName(".wav"), ".wav.wav");
}
