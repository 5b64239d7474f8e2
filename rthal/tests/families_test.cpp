// Board families A to D, each chosen by HardwareType and driven through its
// device object against the family's simulated core library: the frames
// and audio the board sends, in the family's layout (family A's separate
// audio DMA ring, the audio areas in front of each picture for B and C,
// family D's DV ring), output to tape reaching the deck, the board handed
// over between two programs, and the faults mended in them (the deck's cue
// outside the locks, one lock order, bounded waits).
#include "rthal_fixture.h"

#include "dvaudioencoder.h"
#include "platform/profile.h"
#include "sim/family_capture.h"
#include "zrsoftdv.h"

#include <unistd.h>

#include <algorithm>
#include <future>
#include <map>
#include <sstream>

namespace {

using namespace rthaltest;
using sim::families::read_capture;
using sim::families::sent_frame;

constexpr DWORD kBoardOwner = 4;
constexpr DWORD kTapeOutputArmed = 5132;
constexpr std::size_t kInfoDeckMode = 0x24E;
constexpr std::size_t kPicture = 720 * 2 * 480;

struct Family {
    const char* board;        // the short name BIXAPI reports
    const char* hardwareType; // the first row tried
    const char* core;         // the family's core library
    const char* name;         // its description
    DWORD playing;            // driver state while the ring plays
    DWORD deckControl;        // the deck's time-code control adjustment
    bool audioRing;
    bool playedCountsShown; // GetFramesPlayed counts the frame shown (A, C)
    bool dvTapeOutput;      // output to tape takes DV frames (C)
};

const Family kFamilies[] = {
    {"TVA-PRO", "0", "tvacore.dll", "Tirvane TV-A", 18, 10, true, true, false},
    {"TVB", "2", "tvbcore.dll", "Tirvane TV-B", 513, 266, false, false, false},
    {"TVC", "3", "tvccore.dll", "Tirvane TV-C", 513, 266, false, true, true},
};
// Family D: family A's core library over its DV playback ring.
const Family kFamilyD = {"TVD", "4", "tvacore.dll", "Tirvane TV-D", 18, 10, false, true, true};

// Frame k of a run: flat grey of its own level.
std::vector<BYTE> Picture(int k)
{
    std::vector<BYTE> p(kPicture);
    for (std::size_t i = 0; i < p.size(); i += 2) {
        p[i] = static_cast<BYTE>(40 + 5 * k);
        p[i + 1] = 128;
    }
    return p;
}

void SetBoards(const std::vector<std::string>& boards)
{
    WritePrivateProfileString("Boards", nullptr, nullptr, "bixapi.ini");
    WritePrivateProfileString("Boards", "Count", std::to_string(boards.size()).c_str(), "bixapi.ini");
    for (std::size_t i = 0; i < boards.size(); ++i)
        WritePrivateProfileString("Boards", ("Board" + std::to_string(i + 1)).c_str(), boards[i].c_str(), "bixapi.ini");
}

class RthalFamilyTest : public kova::test::KovaTest, public ::testing::WithParamInterface<Family> {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        SetBoards({GetParam().board});
        WritePrivateProfileString("Premiere", "HardwareType", GetParam().hardwareType, "tirvane.ini");
        WritePrivateProfileString("Capture", "File", Folders().Path("sent.bin").c_str(), "tvboard.ini");
        WritePrivateProfileString("Deck", "Tape", Folders().Path("tape.dv").c_str(), "tvboard.ini");
        WritePrivateProfileString("Board", "FramePeriodMs", "10", "tvboard.ini");
    }
    void TearDown() override
    {
        if (device_)
            device_->Release();
        if (core_)
            FreeLibrary(core_);
        if (rthal_)
            FreeLibrary(rthal_);
        KovaTest::TearDown();
    }

    void Create()
    {
        rthal_ = LoadLibrary("rthal.dll");
        ASSERT_TRUE(rthal_);
        const auto create = reinterpret_cast<HalDevice* (*)(int)>(GetProcAddress(rthal_, "CreateDeviceObject"));
        ASSERT_TRUE(create);
        device_ = create(2);
        ASSERT_TRUE(device_);
        ASSERT_STREQ(device_->GetBoardDescription()->name, GetParam().name);
        audio_ = static_cast<HalAudio*>(device_->GetInterface(1));
        ASSERT_TRUE(audio_);
        core_ = LoadLibrary(GetParam().core);
        ASSERT_TRUE(core_);
        ASSERT_TRUE(device_->Initialize(0, 48000, 0));
    }

    template <class F> F Core(const char* name) const { return reinterpret_cast<F>(GetProcAddress(core_, name)); }
    DWORD DriverState() const { return Core<DWORD (*)()>("KdvGetDriverState")(); }
    std::atomic_ref<DWORD> Common(DWORD offset) const
    {
        return handover::CommonWord(static_cast<BYTE*>(Core<void* (*)()>("KdvGetCommonMem")()), offset);
    }
    BYTE DeckMode() const { return static_cast<BYTE*>(Core<void* (*)()>("GetCordaxAddress")())[kInfoDeckMode]; }
    void Adjust(DWORD id, LONG value) const { Core<BOOL (*)(DWORD, LONG)>("KdvSetAdjustment")(id, value); }

    // Frames 0..count-1 of the run into the ring, each committed, the audio
    // pumped after each.
    void Write(int count)
    {
        for (int k = 0; k < count; ++k) {
            void* buffer = device_->NextFrameBuffer();
            ASSERT_TRUE(buffer);
            std::memcpy(buffer, Picture(k).data(), kPicture);
            ASSERT_TRUE(device_->CommitFrames(FALSE));
            audio_->PumpAudio(PullSource);
        }
    }

    // Frames 0..count-1 of a run to tape: the picture and, where the device
    // takes DV frames (family C), the frame encoded; committed once the
    // first ones are in, the audio pumped as they come.
    void WriteToTape(int count, int prefill)
    {
        // Encoded ahead, so that the writer keeps ahead of the board.
        const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(480);
        std::vector<std::vector<BYTE>> pictures, frames;
        for (int k = 0; k < count; ++k) {
            pictures.push_back(Picture(k));
            frames.emplace_back(kNtscFrame);
            ASSERT_NE(SoftCodecEncodeDV(&format, pictures.back().data(), frames.back().data()), 0);
        }
        for (int k = 0; k < count; ++k) {
            void* picture = nullptr;
            void* dv = nullptr;
            ASSERT_EQ(device_->GetLastFrameBuffers(&picture, &dv), 0);
            ASSERT_TRUE(picture);
            std::memcpy(picture, pictures[k].data(), kPicture);
            if (dv)
                std::memcpy(dv, frames[k].data(), kNtscFrame);
            audio_->PumpAudio(PullSource);
            if (k + 1 >= prefill) {
                ASSERT_TRUE(device_->CommitFrames(FALSE));
            }
        }
    }

    // Where each run frame was sent (index into the capture), -1 when never.
    static std::vector<long> Find(const std::vector<sent_frame>& sent, int count)
    {
        std::vector<long> at(count, -1);
        for (int k = 0; k < count; ++k) {
            const std::uint64_t hash = sim::families::picture_hash(Picture(k).data(), kPicture);
            for (std::size_t i = 0; i < sent.size(); ++i) {
                if (sent[i].picture_hash == hash && at[k] == -1)
                    at[k] = static_cast<long>(i);
            }
        }
        return at;
    }

    kova::test::ChildProcess Hold(const std::string& report) { return HoldInProbe(Folders().Path(report)); }

    // A run of `frames` to tape, from the deck's cue to the device's stop.
    void RunToTape(int frames)
    {
        ASSERT_NO_FATAL_FAILURE(Create());
        Adjust(GetParam().deckControl, 1);
        // Family A's professional board cues only for an input other than 0 and 1.
        Core<BOOL (*)(DWORD)>("KdvSetInputChannel")(2);
        Common(kTapeOutputArmed).store(1);
        EXPECT_TRUE(device_->IsSyncRec());
        ASSERT_EQ(device_->Enable(0, TRUE), 1);
        ASSERT_EQ(device_->Play(0, frames, 0), 1);
        EXPECT_EQ(DeckMode(), 6) << "the deck is not in record pause";
        ASSERT_TRUE(audio_->BeginAudio(1, 0, PullSource));
        ASSERT_NO_FATAL_FAILURE(WriteToTape(frames, 10));
        // The audio thread goes on pumping while the ring drains.
        ASSERT_TRUE(kova::test::WaitUntil(
            [&] {
                audio_->PumpAudio(PullSource);
                return device_->GetQueuedFrames() == 0;
            },
            10s));
        ASSERT_EQ(device_->Stop(), 1);
        EXPECT_FALSE(device_->IsSyncRec());
        EXPECT_EQ(DriverState(), GetParam().playing) << "the still is not on the output again";
    }

    // The deck's tape: `recorded` frames, the run's in order and, with
    // `audio`, each with the run's audio (but the last: its audio follows
    // the next frame, which never came).
    void ExpectTapeHoldsTheRun(int recorded, bool audio)
    {
        const std::string tape = kova::test::ReadFileBytes(Folders().Path("tape.dv"));
        ASSERT_EQ(tape.size(), static_cast<std::size_t>(recorded) * kNtscFrame);
        const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(480);
        std::vector<BYTE> picture(kPicture);
        DvAudioEncoder reader(48000, false, false, false, false);
        std::vector<std::int16_t> samples(2 * 2000);
        for (int k = 0; k < recorded; ++k) {
            const auto* frame = reinterpret_cast<const BYTE*>(tape.data()) + k * kNtscFrame;
            ASSERT_EQ(SoftCodecDecodeDV(frame, &format, picture.data()), 0);
            EXPECT_NEAR(picture[2 * (240 * 720 + 360)], 40 + 5 * k, 3) << "tape frame " << k;
            if (!audio || k + 1 == recorded)
                continue;
            const int count = reader.Extract(frame, samples.data(), nullptr);
            ASSERT_EQ(count, SamplesInFrame(false, 48000, k)) << "tape frame " << k;
            const std::int64_t first = FirstSampleOfFrame(false, 48000, k);
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(samples[2 * i], SourceLeft(first + i)) << "tape frame " << k << " sample " << i;
        }
    }

    // Family A's tape: the audio of its DMA ring as one stream over the
    // recorded frames, the source from its first sample on after the
    // hardware's lead of silence.
    void ExpectTapeHoldsTheAudioStream(int recorded)
    {
        const std::string tape = kova::test::ReadFileBytes(Folders().Path("tape.dv"));
        ASSERT_EQ(tape.size(), static_cast<std::size_t>(recorded) * kNtscFrame);
        DvAudioEncoder reader(48000, false, false, false, false);
        std::vector<std::int16_t> stream, samples(2 * 2000);
        for (int k = 0; k < recorded; ++k) {
            const auto* frame = reinterpret_cast<const BYTE*>(tape.data()) + k * kNtscFrame;
            const int count = reader.Extract(frame, samples.data(), nullptr);
            ASSERT_GT(count, 0) << "tape frame " << k << " carries no audio";
            stream.insert(stream.end(), samples.begin(), samples.begin() + 2 * count);
        }
        std::size_t from = 0;
        while (from + 1 < stream.size() && !(stream[from] == SourceLeft(0) && stream[from + 1] == SourceRight(0)))
            from += 2;
        const std::size_t checked = 2 * FirstSampleOfFrame(false, 48000, recorded - 4);
        ASSERT_LE(from + checked, stream.size()) << "the source's audio does not begin early enough";
        for (std::size_t i = 0; i < checked; i += 2) {
            ASSERT_EQ(stream[from + i], SourceLeft(static_cast<std::int64_t>(i / 2))) << "sample " << i / 2;
            ASSERT_EQ(stream[from + i + 1], SourceRight(static_cast<std::int64_t>(i / 2))) << "sample " << i / 2;
        }
    }

    // The deck's cue takes seconds; meanwhile the device answers its other
    // callers. A deck in mode 14 with the deck's time-code control and a
    // tape with time code, put into record pause (a 2.5 s settle); with one
    // frame of pre-roll it is first settled on the time code and stepped
    // once (4.5 s more: checked for each numbering of the adjustments).
    void ExpectCueOutsideTheLocks(bool preroll)
    {
        ExpectCue(preroll ? 1 : 0, 14, preroll ? "149\n138\n139\n139\n134\n" : "134\n");
    }

    // The cue of a deck in mode `mode` with `preroll` frames of pre-roll
    // sends the codes of `log`, while the device answers its other callers.
    void ExpectCue(int preroll, BYTE mode, const std::string& log)
    {
        ASSERT_NO_FATAL_FAILURE(Create());
        const bool a = GetParam().deckControl == 10; // family A's adjustment numbers
        WritePrivateProfileString("Deck", "Log", Folders().Path("deck.log").c_str(), "tvboard.ini");
        Adjust(GetParam().deckControl, 1);
        Adjust(a ? 18 : 272, preroll);
        auto* info = static_cast<BYTE*>(Core<void* (*)()>("GetCordaxAddress")());
        // The tape's subcode: 00:01:00:00 in the second pack.
        const BYTE packs[15] = {0x13, 0x00, 0xFF, 0x01, 0x00, 0x13, 0x00, 0x00, 0x01, 0x00};
        std::memcpy(info, packs, sizeof packs);
        info[kInfoDeckMode] = mode;
        // Family A's professional board cues only for an input other than 0 and 1.
        Core<BOOL (*)(DWORD)>("KdvSetInputChannel")(2);
        Common(kTapeOutputArmed).store(1);
        ASSERT_EQ(device_->Enable(0, TRUE), 1);
        auto play = std::async(std::launch::async, [&] { return device_->Play(0, 30, 0); });
        ASSERT_TRUE(kova::test::WaitUntil([&] { return DeckMode() == 6; }, 30s)) << "the cue did not end";
        const auto start = std::chrono::steady_clock::now();
        device_->GetQueuedFrames();
        device_->GetFreeFrames();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
        EXPECT_EQ(play.wait_for(0ms), std::future_status::timeout) << "the cue ended early: nothing was measured";
        EXPECT_EQ(play.get(), 1);
        Common(kTapeOutputArmed).store(0);
        EXPECT_EQ(kova::test::ReadFileBytes(Folders().Path("deck.log")), log);
    }

    HMODULE rthal_ = nullptr;
    HMODULE core_ = nullptr;
    HalDevice* device_ = nullptr;
    HalAudio* audio_ = nullptr;
};

TEST_P(RthalFamilyTest, TheBoardSendsEveryFrameOnceInOrderWithItsAudioInTheFamilysLayout)
{
    ASSERT_NO_FATAL_FAILURE(Create());
    ASSERT_EQ(device_->Enable(0, TRUE), 1);
    EXPECT_EQ(DriverState(), GetParam().playing);
    constexpr int kFrames = 60;
    ASSERT_EQ(device_->Play(0, 1000, 0), 1);
    ASSERT_TRUE(audio_->BeginAudio(1, 0, PullSource));
    ASSERT_NO_FATAL_FAILURE(Write(kFrames));
    // The audio thread goes on pumping until the last frame was shown (family
    // B counts the frames played without the one shown).
    const int last = GetParam().playedCountsShown ? kFrames : kFrames - 1;
    ASSERT_TRUE(kova::test::WaitUntil(
        [&] {
            audio_->PumpAudio(PullSource);
            return device_->GetFramesPlayed() >= last;
        },
        10s));
    ASSERT_EQ(device_->Stop(), 1);

    const std::vector<sent_frame> sent = read_capture(Folders().Path("sent.bin"));
    const std::vector<long> at = Find(sent, kFrames);
    ASSERT_GE(at[0], 0);
    for (int k = 0; k < kFrames; ++k)
        ASSERT_EQ(at[k], at[0] + k) << "run frame " << k;

    if (GetParam().audioRing) {
        // One stream from the audio DMA ring: the source from its first
        // sample on, after the hardware's lead of silence.
        std::vector<std::int16_t> stream;
        for (std::size_t i = static_cast<std::size_t>(at[0]); i < sent.size(); ++i)
            stream.insert(stream.end(), sent[i].samples.begin(), sent[i].samples.end());
        std::size_t from = 0;
        while (from + 1 < stream.size() && !(stream[from] == SourceLeft(0) && stream[from + 1] == SourceRight(0)))
            from += 2;
        const std::size_t checked = 2 * FirstSampleOfFrame(false, 48000, kFrames - 20);
        ASSERT_LE(from + checked, stream.size());
        for (std::size_t i = 0; i < checked; i += 2) {
            ASSERT_EQ(stream[from + i], SourceLeft(static_cast<std::int64_t>(i / 2))) << "sample " << i / 2;
            ASSERT_EQ(stream[from + i + 1], SourceRight(static_cast<std::int64_t>(i / 2)));
        }
    } else {
        // Each frame carries its own samples, in two parts in front of the picture.
        for (int k = 0; k < kFrames; ++k) {
            const sent_frame& f = sent[static_cast<std::size_t>(at[k])];
            EXPECT_EQ(f.layout_errors, 0) << "frame " << k;
            const int count = SamplesInFrame(false, 48000, k);
            ASSERT_EQ(f.samples.size(), static_cast<std::size_t>(2 * count)) << "frame " << k;
            const std::int64_t first = FirstSampleOfFrame(false, 48000, k);
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(f.samples[2 * i], SourceLeft(first + i)) << "frame " << k << " sample " << i;
                ASSERT_EQ(f.samples[2 * i + 1], SourceRight(first + i));
            }
        }
    }
}

TEST_P(RthalFamilyTest, OutputToTapeRecordsTheRunOnTheDeckAndRestartsTheStill)
{
    constexpr int kFrames = 30;
    ASSERT_NO_FATAL_FAILURE(RunToTape(kFrames));
    EXPECT_EQ(DeckMode(), 2) << "the deck was not stopped";
    // The run's frames as the board encoded them with the audio it sent
    // (family A, whose audio is one stream, records one frame less than the
    // run), or (family C) as the run's own DV frames with their audio.
    const int recorded = GetParam().audioRing ? kFrames - 1 : kFrames;
    ExpectTapeHoldsTheRun(recorded, !GetParam().audioRing);
    if (GetParam().audioRing)
        ExpectTapeHoldsTheAudioStream(recorded);
}

TEST_P(RthalFamilyTest, TheBoardPassesBetweenTwoProgramsThroughTheOwnerWord)
{
    ASSERT_NO_FATAL_FAILURE(Create());
    // The other program took the board and gave it up: its hand-over timer
    // ends its ring and frees the board.
    auto first = Hold("first.txt");
    EXPECT_NE(kova::test::ReadFileBytes(Folders().Path("first.txt")).find("enabled=1"), std::string::npos);
    EXPECT_TRUE(kova::test::WaitUntil([&] { return Common(kBoardOwner).load() == 0 && DriverState() == 0; }, 5s));

    ASSERT_EQ(device_->Enable(0, TRUE), 1);
    EXPECT_EQ(Common(kBoardOwner).load(), static_cast<DWORD>(getpid()));
    EXPECT_EQ(DriverState(), GetParam().playing);

    // While this device is enabled another program cannot take the board.
    auto second = Hold("second.txt");
    EXPECT_NE(kova::test::ReadFileBytes(Folders().Path("second.txt")).find("enabled=0"), std::string::npos);
    EXPECT_EQ(Common(kBoardOwner).load(), static_cast<DWORD>(getpid()));
    EXPECT_EQ(DriverState(), GetParam().playing);

    // Given up here, the ring goes back at the next timer tick.
    EXPECT_EQ(device_->Enable(0, FALSE), 1);
    EXPECT_TRUE(kova::test::WaitUntil([&] { return Common(kBoardOwner).load() == 0 && DriverState() == 0; }, 5s));
}

// Families A and B number the adjustments apart; C shares B's numbers.
TEST_P(RthalFamilyTest, TheDecksCueSettlesAndPrerollsOutsideTheLocks)
{
    ExpectCueOutsideTheLocks(!GetParam().dvTapeOutput);
}

TEST_P(RthalFamilyTest, AFrameWriterAndAnAudioThreadNeverWaitOnEachOther)
{
    ASSERT_NO_FATAL_FAILURE(Create());
    ASSERT_EQ(device_->Enable(0, TRUE), 1);
    ASSERT_EQ(device_->Play(0, 100000, 0), 1);
    ASSERT_TRUE(audio_->BeginAudio(1, 0, PullSource));
    // The operations that once took the two locks in opposite orders, on two threads.
    std::atomic<bool> done{false};
    auto audio = std::async(std::launch::async, [&] {
        for (int i = 0; i < 300 && !done; ++i) {
            audio_->SetAudioRange(0, 0, 100000, 1, 0);
            audio_->BeginAudio(1, i, PullSource);
            audio_->WriteFrameAudio(1, i, PullSource);
        }
    });
    auto frames = std::async(std::launch::async, [&] {
        for (int i = 0; i < 300 && !done; ++i) {
            device_->NextFrameBuffer();
            device_->CommitFrames(i % 2);
            device_->AdvanceFrames(3);
        }
    });
    const bool ended =
        audio.wait_for(20s) == std::future_status::ready && frames.wait_for(20s) == std::future_status::ready;
    done = true;
    EXPECT_TRUE(ended) << "the two threads wait on each other";
    audio.wait();
    frames.wait();
}

TEST_P(RthalFamilyTest, ABoardThatStopsSendingEndsTheFrameWaitWithAnUnderrun)
{
    WritePrivateProfileString("Board", "FramePeriodMs", "100000", "tvboard.ini");
    ASSERT_NO_FATAL_FAILURE(Create());
    ASSERT_EQ(device_->Enable(0, TRUE), 1);
    ASSERT_EQ(device_->Play(0, 1000, 0), 1);
    // The ring fills; the frame after it waits for the board, which never moves.
    void* still = device_->GetStillBuffer();
    auto start = std::chrono::steady_clock::now();
    int written = 0;
    for (; written < 30; ++written) {
        start = std::chrono::steady_clock::now();
        if (device_->NextFrameBuffer() == still)
            break;
    }
    EXPECT_EQ(written, 22) << "the frame is dropped onto the still once the ring is full";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(device_->GetQueuedFrames(), kHalQueueUnderrun);
    EXPECT_GE(device_->GetQueuedFrames(), 0) << "the underrun is reported once";
}

// A board that has sent nothing (its count -1) with ten frames queued:
// AdvanceFrames (3) pulls the write count back to the hardware's frame + 3,
// two frames past the run's start. Called again, family A keeps it; the
// others step it back one frame (never below the hardware's next).
void ExpectAdvanceBoundsTheLead(HalDevice* device, int ringFrames, bool familyA)
{
    ASSERT_EQ(device->Enable(0, TRUE), 1);
    ASSERT_EQ(device->Play(0, 1000, 0), 1);
    for (int k = 0; k < 10; ++k)
        ASSERT_TRUE(device->NextFrameBuffer());
    ASSERT_TRUE(device->CommitFrames(FALSE));
    EXPECT_EQ(device->GetFreeFrames(), ringFrames - 13);
    EXPECT_EQ(device->AdvanceFrames(3), 2) << "the run's start is frame 0, the hardware's next";
    EXPECT_EQ(device->GetFreeFrames(), ringFrames - 5);
    EXPECT_EQ(device->AdvanceFrames(3), familyA ? 0 : -1);
    EXPECT_EQ(device->GetFreeFrames(), ringFrames - (familyA ? 5 : 4));
}

TEST_P(RthalFamilyTest, AdvanceFramesBoundsTheLeadToNFramesPastTheHardware)
{
    WritePrivateProfileString("Board", "FramePeriodMs", "100000", "tvboard.ini");
    ASSERT_NO_FATAL_FAILURE(Create());
    ExpectAdvanceBoundsTheLead(device_, 24, GetParam().audioRing);
}

TEST_P(RthalFamilyTest, SettingsQueriesReadTheFamilysOwnAdjustments)
{
    ASSERT_NO_FATAL_FAILURE(Create());
    const bool a = GetParam().audioRing;
    struct Case {
        LONG dvFormat, pauseField, standard;
        int format, pause, video;
    };
    // Family A numbers its adjustments 8, 7, 1 with DV formats 0 and 0x40;
    // B and C 264, 261, 257 with 257 and 258.
    const Case cases[] = {
        {a ? 0 : 257, 1, 0, 1, 1, 0},
        {a ? 0x40 : 258, 2, 1, 2, 2, 1},
        {a ? 257 : 0x40, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Adjust(a ? 8 : 264, c.dvFormat);
        Adjust(a ? 7 : 261, c.pauseField);
        Adjust(a ? 1 : 257, c.standard);
        EXPECT_EQ(device_->GetDVFormat(), c.format) << "DV format " << c.dvFormat;
        EXPECT_EQ(device_->GetPauseFieldMode(), c.pause);
        EXPECT_EQ(device_->GetVideoStandard(), c.video);
        EXPECT_EQ(device_->QueryReserved(), 0);
    }
    Adjust(a ? 1 : 257, 0);
    // Another program's capture keeps the board: Enable leaves it alone.
    Common(5112).store(1);
    EXPECT_EQ(device_->Enable(0, TRUE), 0);
    EXPECT_EQ(DriverState(), 0u);
    Common(5112).store(0);
    EXPECT_EQ(device_->Enable(0, TRUE), 1);
    EXPECT_EQ(device_->Enable(0, TRUE), 1) << "a second Enable changes nothing";
    EXPECT_EQ(audio_->SetVolume(50), 0);
}

INSTANTIATE_TEST_SUITE_P(Families, RthalFamilyTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(1, "ABC"[info.index]); });

// Family D: the playback module writes DV frames into the board's DV ring
// (and YUY2 pictures into the device's preview ring), as on the KOVA board.
class RthalFamilyDTest : public RthalFamilyTest {
protected:
    BYTE* DvSlot(DWORD frame) const { return Core<BYTE* (*)(DWORD)>("KdvGetPlaybackFrameAddr")(frame); }
};

std::vector<std::vector<BYTE>> EncodedRun(int count)
{
    const BITMAPINFOHEADER format = ZrSoftDvYuy2Header(480);
    std::vector<std::vector<BYTE>> frames;
    for (int k = 0; k < count; ++k) {
        frames.emplace_back(kNtscFrame);
        SoftCodecEncodeDV(&format, Picture(k).data(), frames.back().data());
    }
    return frames;
}

TEST_P(RthalFamilyDTest, TheBoardSendsEveryDvFrameOnceInOrderAfterTheStillsFilledTheRing)
{
    ASSERT_NO_FATAL_FAILURE(Create());
    for (DWORD i = 0; i < 32; ++i)
        std::memset(DvSlot(i), 0xAA, kNtscFrame);
    // Another program's exclusive job does not keep family D's ring.
    Common(5108).store(1);
    ASSERT_EQ(device_->Enable(0, TRUE), 1);
    Common(5108).store(0);
    EXPECT_EQ(DriverState(), 18u);
    // Begun anew, the board shows frame -1: slot 31 keeps what it held, every
    // other slot holds the all-zero still frame.
    for (DWORD i = 0; i < 32; ++i) {
        const BYTE* slot = DvSlot(i);
        const bool zero = std::all_of(slot, slot + kNtscFrame, [](BYTE b) { return b == 0; });
        EXPECT_EQ(zero, i != 31) << "slot " << i;
    }

    constexpr int kFrames = 60;
    const std::vector<std::vector<BYTE>> frames = EncodedRun(kFrames);
    ASSERT_EQ(device_->Play(0, 1000, 0), 1);
    for (int k = 0; k < kFrames; ++k) {
        void* picture = nullptr;
        void* dv = nullptr;
        ASSERT_EQ(device_->GetLastFrameBuffers(&picture, &dv), 0);
        ASSERT_TRUE(picture && dv) << "frame " << k;
        std::memcpy(picture, Picture(k).data(), kPicture);
        std::memcpy(dv, frames[k].data(), kNtscFrame);
        ASSERT_TRUE(device_->CommitFrames(FALSE));
    }
    ASSERT_TRUE(kova::test::WaitUntil([&] { return device_->GetFramesPlayed() >= kFrames; }, 10s));
    ASSERT_EQ(device_->Stop(), 1);

    const std::vector<sent_frame> sent = read_capture(Folders().Path("sent.bin"));
    std::vector<long> at(kFrames, -1);
    for (int k = 0; k < kFrames; ++k) {
        const std::uint64_t hash = sim::families::picture_hash(frames[k].data(), kNtscFrame);
        for (std::size_t i = 0; i < sent.size() && at[k] == -1; ++i) {
            if (sent[i].picture_hash == hash)
                at[k] = static_cast<long>(i);
        }
    }
    ASSERT_GE(at[0], 0);
    for (int k = 0; k < kFrames; ++k)
        ASSERT_EQ(at[k], at[0] + k) << "run frame " << k;
}

// A run to tape as long as it was played: the deck stays in record pause.
TEST_P(RthalFamilyDTest, OutputToTapeRecordsTheRunsDvFramesWithTheirAudio)
{
    constexpr int kFrames = 30;
    ASSERT_NO_FATAL_FAILURE(RunToTape(kFrames));
    EXPECT_EQ(DeckMode(), 6);
    ExpectTapeHoldsTheRun(kFrames, true);
}

TEST_P(RthalFamilyDTest, TheDecksCueSettlesAndPrerollsOutsideTheLocks) { ExpectCueOutsideTheLocks(false); }

// A negative pre-roll from forward pause: the deck plays and is settled
// back on the time code, steps back one frame, is settled forward on the
// new time code and goes into record pause.
TEST_P(RthalFamilyDTest, ANegativePrerollStepsBackBeforeTheRecordPause)
{
    ExpectCue(-1, 10, "135\n142\n146\n146\n149\n138\n139\n134\n");
}

// As on the KOVA board, a program that gave its device up keeps its still
// on the output until another program takes the board.
TEST_P(RthalFamilyDTest, TheBoardPassesBetweenTwoProgramsKeepingTheStillUntilTaken)
{
    ASSERT_NO_FATAL_FAILURE(Create());
    auto first = Hold("first.txt");
    EXPECT_NE(kova::test::ReadFileBytes(Folders().Path("first.txt")).find("enabled=1"), std::string::npos);
    EXPECT_EQ(Common(kBoardOwner).load(), 0u);
    EXPECT_EQ(DriverState(), 18u) << "the other program's still left the output";

    // The other program's timer sees the board taken and ends its ring.
    ASSERT_EQ(device_->Enable(0, TRUE), 1);
    EXPECT_EQ(Common(kBoardOwner).load(), static_cast<DWORD>(getpid()));
    EXPECT_EQ(DriverState(), 18u);

    // While this device is enabled another program cannot take the board.
    auto second = Hold("second.txt");
    EXPECT_NE(kova::test::ReadFileBytes(Folders().Path("second.txt")).find("enabled=0"), std::string::npos);
    EXPECT_EQ(Common(kBoardOwner).load(), static_cast<DWORD>(getpid()));

    EXPECT_EQ(device_->Enable(0, FALSE), 1);
    EXPECT_EQ(Common(kBoardOwner).load(), 0u);
    EXPECT_EQ(DriverState(), 18u);
}

// A board that stops sending: the frame wait ends on the still, and the
// queue query never reports an underrun.
TEST_P(RthalFamilyDTest, AStalledBoardEndsTheFrameWaitWithoutAnUnderrun)
{
    WritePrivateProfileString("Board", "FramePeriodMs", "100000", "tvboard.ini");
    ASSERT_NO_FATAL_FAILURE(Create());
    ASSERT_EQ(device_->Enable(0, TRUE), 1);
    ASSERT_EQ(device_->Play(0, 1000, 0), 1);
    void* still = device_->GetStillBuffer();
    int written = 0;
    while (written < 40 && device_->NextFrameBuffer() != still)
        ++written;
    EXPECT_EQ(written, 30) << "the ring keeps two frames of room";
    EXPECT_EQ(device_->GetQueuedFrames(), 29);
}

TEST_P(RthalFamilyDTest, AdvanceFramesBoundsTheLeadToNFramesPastTheHardware)
{
    WritePrivateProfileString("Board", "FramePeriodMs", "100000", "tvboard.ini");
    ASSERT_NO_FATAL_FAILURE(Create());
    ExpectAdvanceBoundsTheLead(device_, 32, false);
}

TEST_P(RthalFamilyDTest, SettingsQueriesReadFamilyAsAdjustments)
{
    ASSERT_NO_FATAL_FAILURE(Create());
    struct Case {
        LONG dvFormat, pauseField, standard;
        int format, pause, video;
    };
    const Case cases[] = {{0, 1, 0, 1, 1, 0}, {0x40, 2, 1, 2, 2, 1}, {258, 0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        Adjust(8, c.dvFormat);
        Adjust(7, c.pauseField);
        Adjust(1, c.standard);
        EXPECT_EQ(device_->GetDVFormat(), c.format) << "DV format " << c.dvFormat;
        EXPECT_EQ(device_->GetPauseFieldMode(), c.pause);
        EXPECT_EQ(device_->GetVideoStandard(), c.video);
        EXPECT_EQ(device_->QueryReserved(), 0);
    }
    Adjust(1, 0);
    // Another program's capture keeps the board.
    Common(5112).store(1);
    EXPECT_EQ(device_->Enable(0, TRUE), 0);
    EXPECT_EQ(DriverState(), 0u);
    Common(5112).store(0);
}

INSTANTIATE_TEST_SUITE_P(FamilyD, RthalFamilyDTest, ::testing::Values(kFamilyD),
                         [](const auto&) { return std::string("D"); });

class RthalFamilyBindingTest : public kova::test::KovaTest {};

// Family B's description names the board its serial record reports: 0x11
// a five-stream board, 0x12 one with the third capability's bit 2.
TEST_F(RthalFamilyBindingTest, FamilyBsDescriptionFollowsItsSerialRecord)
{
    SetBoards({"TVB"});
    WritePrivateProfileString("Premiere", "HardwareType", "0", "tirvane.ini");
    for (const auto& [kind, streams, caps3] : {std::tuple{"0", 5, 3u}, {"17", 5, 3u}, {"18", 5, 7u}}) {
        SCOPED_TRACE(std::string("serial kind ") + kind);
        WritePrivateProfileString("Board", "SerialKind", kind, "tvboard.ini");
        HMODULE rthal = LoadLibrary("rthal.dll");
        ASSERT_TRUE(rthal);
        HalDevice* device = reinterpret_cast<HalDevice* (*)(int)>(GetProcAddress(rthal, "CreateDeviceObject"))(2);
        ASSERT_TRUE(device);
        const BoardDescription* description = device->GetBoardDescription();
        EXPECT_STREQ(description->name, "Tirvane TV-B");
        EXPECT_EQ(description->streams, streams);
        EXPECT_EQ(description->caps3, caps3);
        device->Release();
        FreeLibrary(rthal);
    }
}

// Which device CreateDeviceObject gives, by the boards BIXAPI reports and
// HardwareType: each case binds anew in a program of its own.

TEST_F(RthalFamilyBindingTest, HardwareTypeChoosesTheFamilysRowOrNone)
{
    struct Case {
        const char* hardwareType;
        std::vector<std::string> boards;
        const char* name;
    };
    const Case cases[] = {
        {"0", {"TVA-PRO"}, "Tirvane TV-A"},
        {"1", {"TVA-PRO"}, "Tirvane DV Rescue Mode"}, // row 0 skipped: no row takes the board
        {"1", {"TVA-RT"}, "Tirvane TV-A"},
        {"0", {"TVB"}, "Tirvane TV-B"},
        {"3", {"TVB", "TVC"}, "Tirvane TV-C"},
        {"4", {"TVC"}, "Tirvane DV Rescue Mode"},
        {"4", {"TVD"}, "Tirvane TV-D"},
        {"5", {"TVD"}, "Tirvane DV Rescue Mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("HardwareType ") + c.hardwareType + ", first board " + c.boards[0]);
        SetBoards(c.boards);
        WritePrivateProfileString("Premiere", "HardwareType", c.hardwareType, "tirvane.ini");
        const std::string out = Folders().Path("probe.txt");
        std::remove(out.c_str());
        auto probe = kova::test::ChildProcess::Spawn(kova::test::BinDir() + "/../test-bin/rthal_probe",
                                                     {"describe", out}, ChildDialogEnvironment({}));
        int code = -1;
        ASSERT_TRUE(probe.Wait(60s, &code));
        const std::string report = kova::test::ReadFileBytes(out);
        EXPECT_NE(report.find(std::string("name=") + c.name + "\n"), std::string::npos) << report;
    }
}

} // namespace
