// Realtime effects: the realtime effect plug-ins of the "RT-Effects" folder
// found at start-up (the later of two claiming one host transition wins),
// and a transition they stand for played through the maker's transition
// module (its stand-in mixes the two sources by the effect's position),
// against the two clips as ffmpeg decodes them; picture in picture and the
// two keys likewise. An effect nobody renders is left to the host.
#include "prrt_fixture.h"

#include "moduleinstance.h"
#include "outside.h"
#include "rteffect.h"

#include <functional>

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
    EXPECT_EQ(RtInstance().RealtimeEffects(),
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

// What each key module makes of the first source's picture (under) and the
// second's (over), pair of pixels by pair (Y0 U Y1 V), from the module's
// parameter block.
Frame InsetOver(Frame under, const Frame& over, LONG left, LONG top)
{
    for (LONG y = 0; y < 240; ++y)
        for (LONG x = 0; x < 360; x += 2)
            if (top + y < 480 && left + x + 2 <= 720)
                for (int i = 0; i < 4; ++i)
                    under[std::size_t((top + y) * 720 + left + x) * 2 + i] =
                        over[std::size_t(2 * y * 720 + 2 * x) * 2 + i];
    return under;
}

template <class Shows> Frame KeyedOver(Frame under, const Frame& over, Shows shows)
{
    for (std::size_t at = 0; at < under.size(); at += 4)
        if (shows(over[at], over[at + 1], over[at + 2], over[at + 3]))
            std::copy_n(over.begin() + long(at), 4, under.begin() + long(at));
    return under;
}

// Picture in picture and the two keys: the first source renders into the
// output, the second into a work picture that the key module draws over it
// (reversed: the other way round); frames against the two clips as ffmpeg
// decodes them, keyed in the test as the module's block says.
TEST_F(EffectTest, PictureInPictureAndKeysDrawTheSecondSourceOverTheFirst)
{
    const std::vector<Frame> pa = FfmpegPictures(a);
    const std::vector<Frame> pb = FfmpegPictures(b);
    ASSERT_EQ(pa.size(), std::size_t(kFrames));
    ASSERT_EQ(pb.size(), std::size_t(kFrames));
    // The key colour: the middle pair of the first frame that goes over.
    const auto keyColour = [](const Frame& over) {
        const std::size_t middle = (240 * 720 + 360) * 2;
        return HostChromaKeyParams{over[middle + 1], over[middle + 3], 24, 0};
    };
    const HostLumaKeyParams luma{128, {}};
    const struct {
        const char* name;
        std::function<std::vector<BYTE>(const Frame& over)> params;
        std::function<Frame(const Frame& under, const Frame& over, const std::vector<BYTE>& params)> draw;
    } cases[] = {
        // The inset cut at the right and the bottom.
        {"fx-Tirvane Picture in Picture",
         [](const Frame&) {
             return ParamBlock(HostInsetParams{401, 300});
         },
         [](const Frame& under, const Frame& over, const std::vector<BYTE>&) {
             return InsetOver(under, over, 400, 300);
         }},
        {"fx-Tirvane Chromakey", [&](const Frame& over) { return ParamBlock(keyColour(over)); },
         [](const Frame& under, const Frame& over, const std::vector<BYTE>& params) {
             const auto& key = *reinterpret_cast<const HostChromaKeyParams*>(params.data());
             return KeyedOver(under, over, [&](int, int u, int, int v) {
                 return std::abs(u - key.u) + std::abs(v - key.v) > key.tolerance;
             });
         }},
        {"fx-Tirvane Luminancekey", [&](const Frame&) { return ParamBlock(luma); },
         [&](const Frame& under, const Frame& over, const std::vector<BYTE>&) {
             return KeyedOver(under, over, [&](int y0, int, int y1, int) { return (y0 + y1) / 2 >= luma.threshold; });
         }},
    };
    for (const auto& c : cases)
        for (const bool reverse : {false, true}) {
            const std::vector<Frame>& unders = reverse ? pb : pa;
            const std::vector<Frame>& overs = reverse ? pa : pb;
            const std::vector<BYTE> params = c.params(overs[0]);
            auto segment = host->EffectSegment(0, kFrames - 1, c.name, a, 0, b, 0, reverse, params);
            ASSERT_EQ(host->Place(list, *segment), kPlayDone);
            RtSegment& s = *CutList().FindSegment(5);
            ASSERT_EQ(s.GetRootStatus(), kRtReady) << c.name;
            s.Shown().BeginRender();
            bool both = false;
            for (LONG n : {0, 9, 19}) {
                const Frame rendered = Render(s, n);
                EXPECT_TRUE(rendered == c.draw(unders[n], overs[n], params))
                    << c.name << " frame " << n << (reverse ? " reversed" : "");
                both = both || (rendered != unders[n] && rendered != overs[n]);
            }
            EXPECT_TRUE(both) << c.name << (reverse ? " reversed" : "") << ": no frame shows both sources";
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
    const HostPluginEntry transition = RtInstance().outside.transition;
    for (const auto& c : cases) {
        RtInstance().outside.transition = c.transitionLoaded ? transition : nullptr;
        auto segment = host->EffectSegment(0, kFrames - 1, c.name, a, 0, b, 0);
        ASSERT_EQ(host->Place(list, *segment), kPlayDone);
        EXPECT_EQ(CutList().FindSegment(3)->GetRootStatus(), c.status)
            << c.name << (c.transitionLoaded ? "" : " without the module");
    }
    RtInstance().outside.transition = transition;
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
