// The timeline played to a private board service while its deck records:
// a sequence of three Main AV clips joined by a slide and a dissolve, an
// Insert AV clip, a title and two Ex Audio rows goes onto the tape frame for
// frame as the timeline makes it, with the audio mix that the levels give.
#include "decktest.h"
#include "timelinetest.h"

#include "media/dvaudio.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>

using namespace std::chrono_literals;

namespace {

using mediatest::Frame;

constexpr std::size_t kFrameSize = 120000; // NTSC
constexpr const char* kSlide = "Basic - Slide";

struct Pair {
    std::int16_t left, right;
    bool operator==(const Pair&) const = default;
};

// The audio of each source: the clips' DV audio (and so their streams), and
// the two WAVE files.
constexpr Pair kAudioA{1000, -1000}, kAudioB{2000, 500}, kAudioC{-1500, 2500}, kAudioD{-3000, 3000};
constexpr Pair kRow0{300, 200}, kRow1{-700, 100};
constexpr WORD kInsertLevel = 50, kRow1Level = 150;

std::int16_t Term(std::int16_t value, LONG level) { return static_cast<std::int16_t>(value * level / 100); }

std::int16_t Clamp(LONG v) { return static_cast<std::int16_t>(std::clamp<LONG>(v, -32768, 32767)); }

// The time the deck takes from a transport command to its new mode: the
// service's own, and one a frame period shorter, which ends the recording a
// frame sooner after its RECORD PAUSE.
class PlaybackBoardTest : public mediatest::DeckTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        DeckTest::SetUp();
        // Every source frame gets a picture of its own (its number burnt in)
        // and its clip's constant audio.
        source = mediatest::ReadFrames(mediatest::MakeTape(Folders().Path("source.dv"), false, 5), kFrameSize);
        ASSERT_GE(source.size(), 140u);
        for (std::size_t n = 0; n < 140; ++n) {
            const Pair a = n < 40 ? kAudioA : n < 80 ? kAudioB : n < 120 ? kAudioC : kAudioD;
            ASSERT_TRUE(mediatest::StampNtscFrame(source[n], n, a.left, a.right));
        }
        clipA = WriteAvi("a.avi", 0, 40);
        clipB = WriteAvi("b.avi", 40, 40);
        clipC = WriteAvi("c.avi", 80, 40);
        clipD = WriteAvi("d.avi", 120, 20);
        wave0 = WriteWave("row0.wav", kRow0);
        wave1 = WriteWave("row1.wav", kRow1);
    }
    std::string WriteAvi(const std::string& name, std::size_t first, std::size_t count)
    {
        const std::string path = Folders().Path(name);
        EXPECT_NE(mediatest::WriteClipFile(path, {source.begin() + first, source.begin() + first + count}), 0u);
        return path;
    }

    // Four seconds at 48 kHz.
    std::string WriteWave(const std::string& name, Pair value)
    {
        return timelinetest::WriteWaveFile(Folders().Path(name), 4 * 48000, value.left, value.right);
    }

    void AddTransition(CMltAvi& t, LONG entry, const char* effect)
    {
        auto* record = new CEffectParam;
        record->Set(effect, FALSE, 10, 720, 480, 24, 14, 672, 452);
        if (const int size = t.GetTransitionParamSize(effect); size > 0) {
            auto* block = new BYTE[size];
            ASSERT_TRUE(t.GetTransitionParams(effect, block));
            record->SetParamBlock(block, static_cast<DWORD>(size));
        }
        ASSERT_EQ(t.AddTransition(entry, -1, 10, record), entry);
    }

    // Main AV: A 0-39, B 0-39, C 0-39, a slide over frames 30-39 and a
    // dissolve over 60-69: 100 frames. Insert AV: D 0-14 at 42 (level 50).
    // A title over 75-89. Ex Audio: row 0 over 5-64, row 1 over 30-94
    // (level 150). Every effect rendered.
    void Load(CMltAvi& t)
    {
        ASSERT_TRUE(t.LoadMainEntry(clipA, 0, 39, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipB, 0, 39, FALSE));
        ASSERT_TRUE(t.LoadMainEntry(clipC, 0, 39, FALSE));
        AddTransition(t, 0, kSlide);
        AddTransition(t, 1, kDissolveName);
        ASSERT_EQ(t.GetFrameCount(), 100);
        ASSERT_TRUE(t.LoadInsertEntry(clipD, 0, 14, 42));
        t.SetInsertLevelsAll(0, kInsertLevel);
        auto title = std::make_unique<CTitleObj>();
        CTextObj* text = title->AddTextObj();
        text->m_strText = "KOVA";
        text->m_nX = 200;
        text->m_nY = 200;
        ASSERT_EQ(t.AddTitle(75, 0, "", {}, 15, 0, "", {}, std::move(title)), 0);
        ASSERT_TRUE(t.LoadExAudioEntry(0, wave0, 0, 59, 5));
        ASSERT_TRUE(t.LoadExAudioEntry(1, wave1, 0, 64, 30));
        t.SetExAudioLevelsAll(1, 0, kRow1Level);
        ASSERT_TRUE(t.RenderTransition(0, TRUE));
        ASSERT_TRUE(t.RenderTransition(1, TRUE));
        ASSERT_TRUE(t.RenderTitle(0, TRUE));
    }

    // The frame the timeline shows at f: a rendered effect's, Insert AV's,
    // else Main AV's.
    Frame Expected(CMltAvi& t, LONG f)
    {
        Frame frame(kFrameSize);
        const auto record = [&](const std::string& path, LONG n) {
            std::ifstream in(path, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(n) * (kFrameSize + 8) + 8);
            in.read(reinterpret_cast<char*>(frame.data()), kFrameSize);
            return frame;
        };
        if (f >= 75 && f <= 89)
            return record(t.GetTitleView(0)->fileName, f - 75);
        if (f >= 30 && f <= 39)
            return record(t.GetTransitionView(0)->fileName, f - 30);
        if (f >= 60 && f <= 69)
            return record(t.GetTransitionView(1)->fileName, f - 60);
        if (f >= 42 && f <= 56)
            return source[static_cast<std::size_t>(120 + f - 42)];
        return source[static_cast<std::size_t>(f < 30 ? f : f < 60 ? 40 + f - 30 : 80 + f - 60)];
    }

    // The mix at f: each source at its level, truncated on its own; a
    // transition's two sides cross-fade by their envelopes into the Main AV
    // source.
    Pair Mix(CMltAvi& t, LONG f)
    {
        const auto level = [&](LONG entry, LONG src) {
            const CMltAvi::EntryView e = t.GetRowEntry(CMltAvi::kRowMainAV, entry).value();
            return static_cast<LONG>(e.levels->GetLevelAt(static_cast<DWORD>(src), e.in, e.out));
        };
        const auto channel = [&](std::int16_t Pair::*c) {
            LONG sum = 0;
            if (f < 30)
                sum = Term(kAudioA.*c, level(0, f));
            else if (f < 40)
                sum = Clamp(Term(kAudioA.*c, level(0, f)) + Term(kAudioB.*c, level(1, f - 30)));
            else if (f < 60)
                sum = Term(kAudioB.*c, level(1, f - 30));
            else if (f < 70)
                sum = Clamp(Term(kAudioB.*c, level(1, f - 30)) + Term(kAudioC.*c, level(2, f - 60)));
            else
                sum = Term(kAudioC.*c, level(2, f - 60));
            if (f >= 42 && f <= 56)
                sum += Term(kAudioD.*c, kInsertLevel);
            if (f >= 5 && f <= 64)
                sum += Term(kRow0.*c, 100);
            if (f >= 30 && f <= 94)
                sum += Term(kRow1.*c, kRow1Level);
            return Clamp(sum);
        };
        return {channel(&Pair::left), channel(&Pair::right)};
    }

    std::vector<Frame> source;
    std::string clipA, clipB, clipC, clipD, wave0, wave1;
};

TEST_P(PlaybackBoardTest, TheDeckRecordsEveryFrameAndTheMixTheTimelineMakes)
{
    mediatest::MakeTape(TapePath(), false, 12);
    StartBoard({"--mode-change-delay-ms", GetParam()});
    // The deck takes a moment to go from RECORD PAUSE to RECORD: the
    // material starts that many frames after its RECORD.
    ASSERT_TRUE(KdvSetAdjustment(270, 10));
    // It takes as long to go back to RECORD PAUSE: sent as the material
    // ends, that command leaves it recording a few frames past the last one
    // (sent five frames before, as by default, it paused right on the last
    // frame, and a deck one frame quicker lost it).
    ASSERT_TRUE(KdvSetAdjustment(271, 0));

    CMltAvi t;
    Load(t);
    std::vector<Frame> expected;
    for (LONG f = 0; f < 100; ++f)
        expected.push_back(Expected(t, f));
    std::vector<std::vector<BYTE>> pictures;
    for (const Frame& frame : expected)
        pictures.push_back(mediatest::NtscVideoPayload(frame));
    for (LONG f = 1; f < 100; ++f)
        ASSERT_FALSE(pictures[f] == pictures[f - 1]) << "frames " << f - 1 << " and " << f << " look alike";

    t.SetCurrentFrame(0);
    t.SetSyncRec(TRUE);
    ASSERT_TRUE(RunJob(t, kJobPlay, "", 180s));
    EXPECT_EQ(t.GetCurrentFrame(), 99);
    ASSERT_TRUE(KdvDeckControl(130));
    ASSERT_TRUE(kova::test::WaitUntil([] { return KdvDeckStatus() == 2; }, 60s));
    t.StopOutput(FALSE, 0);
    VPClose();
    opened = false;
    ASSERT_TRUE(service->Stop());

    const std::vector<Frame> tape = mediatest::ReadFrames(service->TapePath(), kFrameSize);
    // Before the material the board holds a frame on the cable while the
    // deck begins to record: the sequence starts where its first two frames
    // follow each other.
    std::size_t start = 0;
    while (start + 1 < tape.size() && (mediatest::NtscVideoPayload(tape[start]) != pictures[0] ||
                                       mediatest::NtscVideoPayload(tape[start + 1]) != pictures[1]))
        ++start;
    ASSERT_LE(start + 100, tape.size()) << "the deck did not record the sequence from its first frame";
    for (LONG f = 0; f < 100; ++f) {
        const Frame& recorded = tape[start + static_cast<std::size_t>(f)];
        EXPECT_TRUE(mediatest::NtscVideoPayload(recorded) == pictures[f]) << "frame " << f;
        std::int16_t samples[2 * kMaxFrameSamples];
        LONG rate = 0;
        const LONG pairs = GetFrameAudio(recorded.data(), samples, &rate) / 4;
        EXPECT_EQ(rate, 48000) << f;
        ASSERT_GT(pairs, 1500) << f;
        const Pair mix = Mix(t, f);
        LONG first = 0;
        while (first < pairs && samples[2 * first] == mix.left && samples[2 * first + 1] == mix.right)
            ++first;
        EXPECT_EQ(first, pairs) << "frame " << f << ", pair " << first << " of " << pairs << ": "
                                << samples[2 * first] << "," << samples[2 * first + 1] << " for " << mix.left << ","
                                << mix.right;
    }
}

INSTANTIATE_TEST_SUITE_P(DeckModeChangeMs, PlaybackBoardTest, ::testing::Values("200", "150"));

} // namespace
