// Realtime effects: the realtime effect plug-ins of the "RT-Effects" folder
// found at start-up (the later of two claiming one host transition wins),
// and a transition they stand for played through the maker's transition
// module (its stand-in mixes the two sources by the effect's position),
// against the two clips as ffmpeg decodes them. An effect nobody renders
// is left to the host.
#include "prrt_fixture.h"

#include "outside.h"
#include "rteffect.h"

namespace {

using namespace prrttest;

constexpr LONG kFrames = 20;

class EffectTest : public PluginModuleTest {
protected:
    void SetUp() override
    {
        PluginModuleTest::SetUp();
        a = WriteClip("a.avi", kFrames);
        b = Folders().Path("b.avi");
        ASSERT_NE(mediatest::WriteClipFile(b, {tape.begin() + 40, tape.begin() + 40 + kFrames}), 0u);
    }
    // The frame the segment's tree renders.
    Frame Render(RtSegment& segment, LONG n) const
    {
        Frame picture(720 * 480 * 2);
        segment.Shown().RenderFrame(n, picture.data(), nullptr);
        return picture;
    }
    std::string a, b;
};

TEST_F(EffectTest, ThePluginsOfTheFolderSayWhichHostTransitionsTheyRender)
{
    EXPECT_EQ(RealtimeEffectMap(),
              (std::map<std::string, std::string>{{"Cross Dissolve", "B Dissolve"}, {"Iris Round", "A Iris"}}));
}

TEST_F(EffectTest, ABoardInformationLibraryTooOldNamesNoInstallFolder)
{
    EXPECT_FALSE(InstallFolder().empty());
    ASSERT_TRUE(WritePrivateProfileString("Library", "Version", "65546", "bixapi.ini")); // 0x0001000A
    EXPECT_EQ(InstallFolder(), "");
}

TEST_F(EffectTest, AMappedTransitionPlaysThroughTheTransitionModuleEitherWay)
{
    const std::vector<Frame> pa = FfmpegPictures(a);
    const std::vector<Frame> pb = FfmpegPictures(b);
    ASSERT_EQ(pa.size(), std::size_t(kFrames));
    ASSERT_EQ(pb.size(), std::size_t(kFrames));
    for (const bool reverse : {false, true}) {
        auto segment = host->EffectSegment(0, kFrames - 1, "Cross Dissolve", a, 0, b, 0, reverse);
        ASSERT_EQ(host->Place(list, *segment), kPlayDone);
        RtSegment& s = *CutList().FindSegment(5);
        ASSERT_EQ(s.GetRootStatus(), kRtReady);
        const auto& effect = static_cast<const RtEffectClip&>(*static_cast<const RtLayerStack&>(*s.root).Child());
        EXPECT_TRUE(effect.IsTransition());
        const std::string block(reinterpret_cast<const char*>(effect.Params()), effect.ParamSize());
        EXPECT_EQ(block, std::string("\1B Dissolve", 11) + '\0') << "a mapped effect without parameters";

        s.Shown().BeginRender();
        for (LONG n : {0, 7, 19}) {
            const Frame& from = reverse ? pb[n] : pa[n];
            const Frame& to = reverse ? pa[n] : pb[n];
            Frame want(from.size());
            for (std::size_t i = 0; i < want.size(); ++i)
                want[i] = static_cast<BYTE>(from[i] + (to[i] - from[i]) * n / kFrames);
            EXPECT_TRUE(Render(s, n) == want) << "frame " << n << (reverse ? " reversed" : "");
        }
        s.Shown().EndRender();
    }
}

TEST_F(EffectTest, AnEffectPlaysOnlyWhileItsModuleIsThere)
{
    const struct {
        const char* name;
        bool transitionLoaded;
        LONG status;
    } cases[] = {
        {"fx-Tirvane Transition", true, 0},
        {"fx-Tirvane Transition", false, 1},
        {"Cross Dissolve", false, 1}, // mapped, but the transition module renders it
        {"fx-Tirvane Picture in Picture", false, 0},
    };
    const HostPluginEntry transition = Outside().transition;
    for (const auto& c : cases) {
        Outside().transition = c.transitionLoaded ? transition : nullptr;
        auto segment = host->EffectSegment(0, kFrames - 1, c.name, a, 0, b, 0);
        ASSERT_EQ(host->Place(list, *segment), kPlayDone);
        EXPECT_EQ(CutList().FindSegment(3)->GetRootStatus(), c.status)
            << c.name << (c.transitionLoaded ? "" : " without the module");
    }
    Outside().transition = transition;
}

TEST_F(EffectTest, AnEffectNoModuleRendersIsLeftToTheHost)
{
    auto segment = host->EffectSegment(0, kFrames - 1, "Page Peel", a, 0, b, 0);
    ASSERT_EQ(host->Place(list, *segment), kPlayDone);
    LONG first = 0, last = 0, needsRender = 0;
    ASSERT_EQ(host->Query(list, 3, first, last, needsRender), kPlayDone);
    EXPECT_EQ(needsRender, 1);
    EXPECT_EQ(CutList().FindSegment(3)->root->GetType(), kRtRender);
}

} // namespace
