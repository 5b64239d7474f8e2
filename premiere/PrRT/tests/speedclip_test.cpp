// DV clips at other speeds: where each output field lies in the source,
// which file frames the prefetch reads, and a frame at half speed built
// from the source fields as an independent render computes it here from
// the clip's frames as ffmpeg decodes them.
#include "prrt_fixture.h"

#include "module.h"
#include "speedclip.h"
#include "moduleinstance.h"

namespace {

using namespace prrttest;

class SpeedClipTest : public ModuleTest {
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        ASSERT_EQ(host->StartUp(), kPlayDone);
        clip = WriteClip("clip.avi", 40);
        ASSERT_EQ(host->OpenTimeline(&object), kPlayDone);
        black = host->BlackSegment(0, 99);
        segment = std::make_unique<RtSegment>(&List(), &black->descriptor);
    }
    void TearDown() override
    {
        segment.reset();
        host->Close(object);
        host->ShutDown();
        ModuleTest::TearDown();
    }
    RtCutList& List() { return *static_cast<RtCutList*>(object); }
    // A clip of the 40 frames at a speed from timeline frame 10.
    std::unique_ptr<RtSpeedClip> Clip(double speed, DWORD flags = 0)
    {
        auto media = host->ClipSegment(10, 49, clip, 0, flags, speed);
        return std::make_unique<RtSpeedClip>(&List(), segment.get(), 0, media->clip, flags);
    }

    std::string clip;
    void* object = nullptr;
    std::unique_ptr<HostSegment> black;
    std::unique_ptr<RtSegment> segment;
};

TEST_F(SpeedClipTest, FieldsLieBetweenSourceFieldsByTheSpeed)
{
    struct Case {
        double speed;
        LONG frame;
        RtSpeedClip::FieldPosition even, odd;
    } const cases[] = {
        {0.5, 11, {1, 4096}, {1, 0}}, // the odd lines from frame 0's even lines
        {0.5, 10, {0, 4096}, {0, 0}}, {1.5, 12, {7, 4096}, {6, 0}},
        {-1.0, 10, {78, 0}, {78, 0}},                               // backward from the last frame (clamped)
        {-1.0, 11, {76, 0}, {77, 0}}, {0.5, 200, {78, 0}, {78, 0}}, // past the file: its last frame
    };
    for (const Case& c : cases) {
        const auto clipAt = Clip(c.speed);
        const auto p = clipAt->FieldPositions(c.frame);
        EXPECT_EQ((std::pair{p[0].position, p[0].fraction}), (std::pair{c.even.position, c.even.fraction}))
            << c.speed << " at " << c.frame;
        EXPECT_EQ((std::pair{p[1].position, p[1].fraction}), (std::pair{c.odd.position, c.odd.fraction}))
            << c.speed << " at " << c.frame;
    }
    // Bit 0x040 puts both fields at the frame's own position.
    const auto same = Clip(0.5, 0x040)->FieldPositions(11);
    EXPECT_EQ(same[0].position, same[1].position);
    EXPECT_EQ(same[0].fraction, same[1].fraction);
}

TEST_F(SpeedClipTest, FastAndBackwardClipsReadWholeFramesThroughThePrefetch)
{
    struct Case {
        double speed;
        LONG frame;
        std::size_t fileFrame;
        BOOL skipsPreread;
    } const cases[] = {
        {3.0, 10, 0, FALSE}, {3.0, 12, 6, FALSE}, {-2.0, 10, 39, FALSE}, {-2.0, 35, 29, FALSE}, {1.5, 12, 3, TRUE},
    };
    Frame frame(120000);
    for (const Case& c : cases) {
        const auto made = Clip(c.speed);
        EXPECT_EQ(made->SkipsPreread(), c.skipsPreread) << c.speed;
        made->ReadDvFrame(c.frame, frame.data());
        EXPECT_TRUE(frame == tape[c.fileFrame]) << c.speed << " at " << c.frame;
    }
}

TEST_F(SpeedClipTest, HalfSpeedBuildsEachFieldFromTheSourceFields)
{
    const std::vector<Frame> source = FfmpegPictures(clip);
    const auto half = Clip(0.5);
    half->BeginRender();
    Frame picture(720 * 480 * 2);
    half->RenderFrame(11, picture.data(), nullptr);
    // Independently: the odd lines interpolated from frame 0's even lines;
    // the even lines frame 0's blended half way toward frame 1's odd lines
    // around them, by the routine set the processor selects.
    const bool vector = RtInstance().Cpu().sseInteger || RtInstance().Cpu().mmx;
    const Frame& a = source[0];
    const Frame& b = source[1];
    const auto at = [](const Frame& f, LONG line, LONG i) { return int(f[std::size_t(line) * 1440 + i]); };
    Frame want(picture.size());
    for (LONG k = 0; k < 240; ++k) {
        // Rows k and k + 1 of the other field (row 1 at the top, the last
        // row at the bottom): even lines 2k, 2k + 2 for the odd output
        // lines; odd lines 2k - 1, 2k + 1 for the even ones.
        const LONG top = k == 0 ? 1 : k, bottom = k == 0 || k == 239 ? top : k + 1;
        for (LONG i = 0; i < 1440; ++i) {
            const int odd = (at(a, 2 * top, i) + at(a, 2 * bottom, i) + 1) / 2;
            const int p = at(a, 2 * k, i), s0 = at(b, 2 * top - 1, i), s1 = at(b, 2 * bottom - 1, i);
            int even;
            if (vector)
                even = p + ((((s0 + s1 + 1) / 2) - p) * 4096 >> 13);
            else if (k == 0 || k == 239)
                even = p - ((4096 * (p - s0) + 4096) >> 13);
            else
                even = p - ((4096 * (2 * p - s0 - s1) + 8192) >> 14);
            want[std::size_t(2 * k + 1) * 1440 + i] = static_cast<BYTE>(odd);
            want[std::size_t(2 * k) * 1440 + i] = static_cast<BYTE>(std::clamp(even, 0, 255));
        }
    }
    EXPECT_TRUE(picture == want);
    // Frames 11..17 at half speed lie within source frames 0..4: each is
    // decoded once.
    for (LONG n = 12; n < 18; ++n)
        half->RenderFrame(n, picture.data(), nullptr);
    EXPECT_EQ(half->Decodes(), 5);
    half->EndRender();
}

} // namespace
