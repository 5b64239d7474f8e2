// Every effect of both libraries through the manager, in and out phase, on
// a whole-frame title and a field-wise title, at the start, the middle and
// the end of each phase: the last in-phase field is the title drawn plainly,
// the last out-phase field shows nothing of it, the first in-phase field is
// not yet the title, and the middle of a phase is neither.
#include "fxtest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fxtest::Frame;
using fxtest::SameLines;

constexpr int kLeft = 200, kTop = 101, kTitleWidth = 120, kTitleHeight = 40;

struct TitleRun {
    std::string name;
    bool yuva;
    std::vector<BYTE> inBlock, outBlock;
    fxtest::Title title{kTitleWidth, kTitleHeight};
    Frame frame;
    EffectContext c;

    TitleRun(const std::string& effect, bool field) : name(effect), yuva(field)
    {
        const DWORD size = EffGetParamSize(name.c_str());
        inBlock.resize(size);
        outBlock.resize(size);
        if (size) {
            EXPECT_TRUE(EffGetParam(name.c_str(), inBlock.data()));
            EXPECT_TRUE(EffGetParam(name.c_str(), outBlock.data()));
        }
        c = fxtest::Context(frame, title, yuva, kLeft, kTop);
        c.titleLength = 30;
        c.inDuration = 8;
        c.outDuration = 8;
        c.inEffectName = name.c_str();
        c.outEffectName = name.c_str();
        c.inParams = size ? inBlock.data() : nullptr;
        c.outParams = size ? outBlock.data() : nullptr;
    }

    Frame Draw(int f)
    {
        Frame out;
        c.framePixels = out.pixels.data();
        c.currentFrame = f;
        if (yuva) {
            EXPECT_TRUE(EffCalculateOdd(&c));
            EXPECT_TRUE(EffCalculateEven(&c));
        } else {
            EXPECT_TRUE(EffCalculate(&c));
        }
        return out;
    }
};

std::vector<std::string> AllEffects()
{
    std::vector<std::string> names;
    for (int i = 0; EffGetTitle(i); ++i)
        names.push_back(EffGetTitle(i));
    return names;
}

TEST(Phases, EveryEffectRevealsAndRemovesTheTitle)
{
    const std::vector<std::string> names = AllEffects();
    ASSERT_EQ(names.size(), 35u);
    const Frame background;
    for (const std::string& name : names) {
        const bool laser = name.rfind("Laser", 0) == 0, cut = name == "Cut", blur = name == "Blur Dissolve";
        for (bool yuva : {false, true}) {
            if (blur && !yuva)
                continue; // draws field-wise titles only
            SCOPED_TRACE(name + (yuva ? ", field-wise" : ", whole frame"));
            TitleRun run(name, yuva);
            const Frame plain = fxtest::PlainTitle(run.title, yuva, kLeft, kTop);
            ASSERT_TRUE(EffCalculateBegin(&run.c));
            const int in = run.c.inDuration, length = run.c.titleLength, out = run.c.outDuration;
            ASSERT_GT(in, 1);
            // A laser's streak lies beside the title; within the title's box it is the title.
            const int right = laser ? kLeft + kTitleWidth : fxtest::kWidth;
            const int left = laser ? kLeft : 0, top = laser ? kTop : 0;
            const int bottom = laser ? kTop + kTitleHeight : fxtest::kLines;

            const Frame inEnd = run.Draw(in - 1);
            EXPECT_TRUE(SameLines(inEnd, plain, kEffFieldEven, left, top, right, bottom)) << "last in field";
            const Frame inStart = run.Draw(0);
            EXPECT_EQ(SameLines(inStart, plain, kEffFieldOdd), cut) << "first in field";
            for (int f : {in / 2, length - out + out / 2}) {
                const Frame middle = run.Draw(f);
                EXPECT_EQ(SameLines(middle, plain, 0), cut) << "middle " << f;
                EXPECT_FALSE(SameLines(middle, background, 0)) << "middle " << f;
            }
            const Frame outEnd = run.Draw(length - 1);
            EXPECT_TRUE(SameLines(outEnd, cut ? plain : background, kEffFieldEven)) << "last out field";
            const Frame still = run.Draw(in);
            EXPECT_TRUE(SameLines(still, plain, 0)) << "between the phases";
            EXPECT_TRUE(EffCalculateEnd(&run.c));
        }
    }
}

} // namespace
