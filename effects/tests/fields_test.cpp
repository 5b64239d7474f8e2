// Field-wise drawing: the odd and the even lines drawn at once on two
// threads give the bytes drawn one after the other, for every effect; and
// glimfx's plain and vector loops give the same frames, but for the one-step
// rounding of the vertical SoftWipe and SoftSlide weights.
#include "fxtest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using fxtest::Frame;

// Owns all that one field-wise run needs. The context points into the title and the two blocks,
// and keeps the name pointer, so the name must outlive the run.
struct FieldRun {
    fxtest::Title title;
    std::vector<BYTE> inBlock, outBlock;
    EffectContext c;

    FieldRun(const char* name, Frame& frame, bool oddWeights) : title(100, 36, oddWeights)
    {
        // Effects without parameters have size 0 and get null blocks below; the others start from
        // their current settings, with a separate block for each phase.
        const DWORD size = EffGetParamSize(name);
        inBlock.resize(size);
        outBlock.resize(size);
        if (size) {
            EffGetParam(name, inBlock.data());
            EffGetParam(name, outBlock.data());
        }
        // The odd left edge, 301, makes the title start in the middle of a YUY2 pair.
        c = fxtest::Context(frame, title, true, 301, 120);
        c.titleLength = 20;
        c.inDuration = 6;
        c.outDuration = 6;
        c.inEffectName = c.outEffectName = name;
        c.inParams = size ? inBlock.data() : nullptr;
        c.outParams = size ? outBlock.data() : nullptr;
    }
};

// With length 20 and phases of 6 as requested, frames 1 and 3 fall in the in phase (0 to 5), 15
// and 17 in the out phase (14 to 19).
const int kFrames[] = {1, 3, 15, 17};

TEST(Fields, OddAndEvenOnTwoThreadsEqualOneAfterTheOther)
{
    for (int i = 0; EffGetTitle(i); ++i) {
        const char* name = EffGetTitle(i);
        SCOPED_TRACE(name);
        Frame sequential, parallel;
        // Each run has its own frame and context. The frames are not cleared between steps, so an
        // early difference can still show later.
        FieldRun one(name, sequential, false), two(name, parallel, false);
        ASSERT_TRUE(EffCalculateBegin(&one.c));
        ASSERT_TRUE(EffCalculateBegin(&two.c));
        for (int f : kFrames) {
            one.c.currentFrame = two.c.currentFrame = f;
            EffCalculateOdd(&one.c);
            EffCalculateEven(&one.c);
            // Both threads share one context, so currentFrame is set before they start, and both
            // are joined before the pixels are read.
            std::thread odd([&] { EffCalculateOdd(&two.c); });
            std::thread even([&] { EffCalculateEven(&two.c); });
            odd.join();
            even.join();
            EXPECT_TRUE(sequential.pixels == parallel.pixels) << "frame " << f;
        }
        EffCalculateEnd(&one.c);
        EffCalculateEnd(&two.c);
    }
}

TEST(Fields, PlainAndVectorLoopsAgreeButForTheVerticalWeightRounding)
{
    // The switch holds for the whole library, not for one context, hence the reset to vector loops
    // at the end.
    ASSERT_EQ(fxtest::SetVectorLoops(true), 1) << "this processor has the vector unit";
    const Frame background;
    for (int i = 0; EffGetTitle(i); ++i) {
        const std::string name = EffGetTitle(i);
        const bool vertical = name == "SoftWipe Up" || name == "SoftWipe Down" || name == "SoftSlide Up" ||
                              name == "SoftSlide Down";
        SCOPED_TRACE(name);
        for (int f : kFrames) {
            Frame drawn[2];
            // The flag doubles as the index: drawn[0] is the plain result, drawn[1] the vector
            // one.
            for (bool vector : {false, true}) {
                fxtest::SetVectorLoops(vector);
                FieldRun run(name.c_str(), drawn[vector], true);
                fxtest::DrawWithManager(run.c, f);
            }
            // The largest difference of any byte, luma or chroma; 0 demands identical frames.
            int most = 0;
            for (std::size_t b = 0; b < drawn[0].pixels.size(); ++b)
                most = std::max(most, std::abs(drawn[0].pixels[b] - drawn[1].pixels[b]));
            EXPECT_LE(most, vertical ? 1 : 0) << "frame " << f;
        }
    }
    fxtest::SetVectorLoops(true);
}

} // namespace
