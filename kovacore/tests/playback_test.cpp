// Playback through the exports to the board model's deck recording: the DIF
// headers the library writes, pausing, the output hold, and synchronous
// recording, read back from the deck's tape file.
#include "api_fixture.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr std::size_t kFrameSize = KOVA_FRAME_SIZE_NTSC;
constexpr std::size_t kSequences = KOVA_DIF_SEQUENCES_NTSC;
constexpr std::size_t kSequenceBytes = KOVA_DIF_SEQUENCE_BYTES;
constexpr std::size_t kBlockBytes = 80;
constexpr std::size_t kBlocks = 150;
constexpr DWORD kSlots = 32;

// Each frame played carries its number in its first video block: "KOVA"
// and the number, little-endian.
constexpr std::size_t kMarker = 7 * kBlockBytes + 3;

bool SubcodeBlock(std::size_t k) { return k == 1 || k == 2; }

std::optional<std::uint32_t> MarkerOf(const DvFrame& frame)
{
    if (std::memcmp(frame.data() + kMarker, "KOVA", 4) != 0)
        return std::nullopt;
    std::uint32_t n;
    std::memcpy(&n, frame.data() + kMarker + 4, 4);
    return n;
}

// Frame n of the material: a frame of the tape with its number, its DIF
// block identifiers and header blocks cleared for the library to write,
// and, for even n, no subcode (the library fills in its template).
DvFrame Material(const std::vector<DvFrame>& tape, std::uint32_t n)
{
    DvFrame frame = tape[n % tape.size()];
    for (std::size_t q = 0; q < kSequences; ++q) {
        for (std::size_t k = 0; k < kBlocks; ++k) {
            std::uint8_t* block = frame.data() + q * kSequenceBytes + k * kBlockBytes;
            std::fill(block, block + (k == 0 ? kBlockBytes : 3), 0);
            if (n % 2 == 0 && SubcodeBlock(k))
                std::fill(block + 3, block + kBlockBytes, 0);
        }
    }
    std::memcpy(frame.data() + kMarker, "KOVA", 4);
    std::memcpy(frame.data() + kMarker + 4, &n, 4);
    return frame;
}

// The subcode that a frame without its own gets: six sync blocks of time
// code (first half of the sequences) or time code, date, time (second half).
std::vector<std::uint8_t> SubcodeTemplate(std::size_t q, std::size_t k)
{
    static constexpr std::uint8_t kSecondHalf[6] = {0x13, 0x62, 0x63, 0x13, 0x62, 0x63};
    const bool second = q >= kSequences / 2;
    std::vector<std::uint8_t> bytes;
    for (std::uint8_t j = 0; j < 6; ++j) {
        const std::uint8_t sync[8] = {static_cast<std::uint8_t>(second ? 0x7F : 0xFF),
                                      static_cast<std::uint8_t>((k == 1 ? 0xF0 : 0xF6) + j), 0xFF,
                                      second ? kSecondHalf[j] : std::uint8_t{0x13}, 0xFF, 0xFF, 0xFF, 0xFF};
        bytes.insert(bytes.end(), sync, sync + 8);
    }
    bytes.resize(77, 0xFF);
    return bytes;
}

// The header block of DV (format 260) frame n in sequence q: bit 0x10 of
// byte 4 is set in sequence 0 of even frames and the other sequences of odd ones.
void ExpectHeaderBlock(const std::uint8_t* block, std::uint32_t n, std::size_t q)
{
    const bool toggled = (q == 0) == (n % 2 == 0);
    EXPECT_EQ(block[3], 0x3F);
    EXPECT_EQ(block[4], toggled ? 0x78 : 0x68) << "frame " << n << " sequence " << q;
    for (std::size_t i = 5; i < 8; ++i)
        EXPECT_EQ(block[i], 0x78);
    EXPECT_TRUE(std::all_of(block + 8, block + kBlockBytes, [](std::uint8_t b) { return b == 0xFF; }));
}

// What a played frame n must look like: the block identifiers of the tape
// frame it came from (its section types, sequence and block numbers, with
// all arbitrary bits set), the header blocks, and the material's payload.
// withSubcode: the subcode is checked too (the deck writes its own on
// recording).
void ExpectPlayedFrame(const std::uint8_t* frame, const DvFrame& material, const DvFrame& original, std::uint32_t n,
                       bool withSubcode)
{
    for (std::size_t q = 0; q < kSequences; ++q) {
        for (std::size_t k = 0; k < kBlocks; ++k) {
            const std::size_t at = q * kSequenceBytes + k * kBlockBytes;
            ASSERT_EQ(frame[at], original[at] | 0x1F) << "frame " << n << " block " << q << "/" << k;
            ASSERT_EQ(0, std::memcmp(frame + at + 1, original.data() + at + 1, 2)) << "frame " << n << " block " << q << "/" << k;
            if (k == 0) {
                ExpectHeaderBlock(frame + at, n, q);
            } else if (!SubcodeBlock(k)) {
                ASSERT_EQ(0, std::memcmp(frame + at + 3, material.data() + at + 3, kBlockBytes - 3))
                    << "frame " << n << " block " << q << "/" << k;
            } else if (withSubcode) {
                const std::vector<std::uint8_t> want =
                    n % 2 == 0 ? SubcodeTemplate(q, k)
                               : std::vector<std::uint8_t>(original.data() + at + 3, original.data() + at + kBlockBytes);
                ASSERT_EQ(0, std::memcmp(frame + at + 3, want.data(), want.size())) << "frame " << n << " subcode " << q << "/" << k;
            }
        }
    }
}

// The VAUX source control packs that the pause marks, and the audio data the
// pause silences.
constexpr std::size_t kMarkPackOdd = 248;
constexpr std::size_t kMarkPackEven = 453;

bool PausedFrame(const std::uint8_t* frame, std::uint8_t pattern)
{
    for (std::size_t q = 0; q < kSequences; ++q) {
        const std::uint8_t* sequence = frame + q * kSequenceBytes;
        const std::uint8_t* pack = sequence + (q % 2 ? kMarkPackOdd : kMarkPackEven);
        if (pack[0] != 0x61 || (pack[3] >> 5) != pattern)
            return false;
        for (std::size_t a = 0; a < 9; ++a) {
            const std::uint8_t* audio = sequence + 480 + a * 1280 + 8;
            if (!std::all_of(audio, audio + 72, [](std::uint8_t b) { return b == 0; }))
                return false;
        }
    }
    return true;
}

class KovaPlaybackTest : public KovaApiTest {
protected:
    void SetUp() override
    {
        KovaApiTest::SetUp();
        kova::test::BoardServiceOptions options;
        options.arguments = {"--mode-change-delay-ms", "0"};
        StartService(options);
        source_ = ReadTape();
        ASSERT_FALSE(source_.empty());
        Open();
        WaitForDeck();
    }

    static std::uint32_t HostCount() { return KovaShared(Status().hostFrameCount).load(); }

    // Writes material frames into their slots and queues them, while the
    // ring has room ahead of the frame being sent.
    void Queue(std::uint32_t total)
    {
        const DWORD sent = KdvGetPlaybackFrame();
        for (; written_ < total && written_ < sent + kSlots - 1; ++written_) {
            const DvFrame frame = Material(source_, written_);
            std::memcpy(KdvGetPlaybackFrameAddr(written_), frame.data(), kFrameSize);
        }
        while (HostCount() < written_) {
            KdvSetPlaybackFrame(written_);
            ASSERT_EQ(GetLastError(), static_cast<DWORD>(KOVA_S_OK));
        }
    }

    // Tape frames with a marker, first occurrence of each marker: its tape index.
    std::map<std::uint32_t, std::size_t> Recorded(const std::vector<DvFrame>& tape) const
    {
        std::map<std::uint32_t, std::size_t> first;
        for (std::size_t i = 0; i < tape.size(); ++i) {
            if (auto n = MarkerOf(tape[i]))
                first.emplace(*n, i);
        }
        return first;
    }

    std::vector<DvFrame> source_;
    std::uint32_t written_ = 0;
};

TEST_F(KovaPlaybackTest, PlaysThreeHundredFramesWithTheirHeadersOntoTapeAndPausesOnAMarkedFrame)
{
    constexpr std::uint32_t kTotal = 300;
    constexpr std::uint32_t kPauseAt = 150;
    constexpr std::uint8_t kPausePattern = 0b010; // pause field mode 2

    // Playback belongs to its own states: queueing outside them is refused.
    KdvSetPlaybackFrame(3);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_WRONG_STATE));
    EXPECT_FALSE(KdvStartPlayback());

    ASSERT_TRUE(KdvBeginPlayback()) << std::hex << GetLastError();
    EXPECT_EQ(KdvGetDriverState(), 512u);

    // At most ten frames a call; a lower request rewrites from the frames sent.
    for (std::uint32_t n = 0; n < kSlots; ++n)
        std::memcpy(KdvGetPlaybackFrameAddr(n), Material(source_, n).data(), kFrameSize);
    written_ = kSlots - 1;
    KdvSetPlaybackFrame(100);
    EXPECT_EQ(HostCount(), 10u);
    for (std::uint32_t n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        ExpectPlayedFrame(KdvGetPlaybackFrameAddr(n), Material(source_, n), source_[n], n, true);
    }
    KdvSetPlaybackFrame(4);
    EXPECT_EQ(HostCount(), 4u);
    // Never more than the ring holds ahead of the frame being sent.
    for (int i = 0; i < 5; ++i)
        KdvSetPlaybackFrame(100);
    EXPECT_EQ(HostCount(), kSlots - 1);

    // The deck records from here on: every slot it sees is whole.
    Deck(133);
    ASSERT_TRUE(WaitDeckMode(5));
    ASSERT_TRUE(KdvStartPlayback());
    EXPECT_EQ(KdvGetDriverState(), 513u);
    bool paused = false;
    ASSERT_TRUE(kova::test::WaitUntil(
        [&] {
            Queue(kTotal);
            const DWORD sent = KdvGetPlaybackFrame();
            if (!paused && sent >= kPauseAt) {
                paused = true;
                // A frame sent already cannot be queued again.
                KdvSetPlaybackFrame(sent - 1);
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_BAD_ARGUMENT));
                EXPECT_TRUE(ZELSetPlayPauseMode(2));
                EXPECT_EQ(ZELGetPlayPauseMode(), 2u);
                EXPECT_TRUE(KdvPausePlayback(TRUE));
                EXPECT_EQ(KdvGetDriverState(), 514u);
                // The count is the interrupt routine's: frames that left
                // before the hold took are counted by its next runs. Once it
                // marks the frame the output repeats, the count stands.
                DWORD held = 0;
                EXPECT_TRUE(kova::test::WaitUntil(
                    [&] {
                        held = KdvGetPlaybackFrame();
                        return PausedFrame(KdvGetPlaybackFrameAddr(held), kPausePattern);
                    },
                    10s));
                std::this_thread::sleep_for(1s);
                EXPECT_EQ(KdvGetPlaybackFrame(), held);
                EXPECT_TRUE(KdvPausePlayback(FALSE));
                EXPECT_EQ(KdvGetDriverState(), 513u);
            }
            std::this_thread::sleep_for(5ms);
            return sent >= kTotal - 1;
        },
        120s));

    ASSERT_TRUE(KdvStopPlayback());
    EXPECT_EQ(KdvGetDriverState(), 512u);
    ASSERT_TRUE(KdvEndPlayback());
    EXPECT_EQ(KdvGetDriverState(), 0u);
    EXPECT_EQ(KdvGetActualDriverState(), 528u);
    Deck(130);
    ASSERT_TRUE(WaitDeckMode(2));

    // A capture takes over from the output hold at once.
    ASSERT_TRUE(KdvBeginCapture()) << std::hex << GetLastError();
    EXPECT_EQ(KdvGetActualDriverState(), 256u);
    EXPECT_EQ(KovaShared(Status().mode).load(), 1);
    ASSERT_TRUE(KdvEndCapture());
    EXPECT_EQ(KdvGetActualDriverState(), 0u);

    // Every frame is on tape, in order, with its headers and payload.
    const std::vector<DvFrame> tape = ReadTape();
    const auto recorded = Recorded(tape);
    std::size_t last = 0;
    for (std::uint32_t n = 0; n < kTotal; ++n) {
        SCOPED_TRACE(n);
        const auto it = recorded.find(n);
        ASSERT_NE(it, recorded.end());
        EXPECT_GE(it->second, last);
        last = it->second;
        ExpectPlayedFrame(tape[it->second].data(), Material(source_, n), source_[n % source_.size()], n, false);
    }
    // The pause held one frame, silenced and marked with the pause field
    // mode, as the output hold does the last one.
    std::map<std::uint32_t, int> marked;
    for (const DvFrame& frame : tape) {
        if (auto n = MarkerOf(frame); n && PausedFrame(frame.data(), kPausePattern))
            ++marked[*n];
    }
    marked.erase(kTotal - 1);
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_GE(marked.begin()->first, kPauseAt);
    EXPECT_GE(marked.begin()->second, 10);

    // ffmpeg's DV reader takes the recording.
    const std::string probe = "ffprobe -v error -f dv -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" + service_->TapePath() + "'";
    std::FILE* pipe = popen(probe.c_str(), "r");
    ASSERT_TRUE(pipe);
    char line[64] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, pipe));
    pclose(pipe);
    EXPECT_GE(std::atoi(line), static_cast<int>(kTotal));
}

TEST_F(KovaPlaybackTest, SynchronousRecordingLandsOnThePredictedTapeFrames)
{
    constexpr std::uint32_t kMaterial = 100;
    // SRDelay -5: the deck records 5 frames after the material starts;
    // SRFlying -5: it pauses 5 frames before the material ends.
    constexpr std::uint32_t kFirstRecorded = 5;
    constexpr std::uint32_t kLastRecorded = kMaterial - 5 - 1;
    constexpr std::uint32_t kLatency = 2;

    Deck(134);
    ASSERT_TRUE(WaitDeckMode(6));
    EXPECT_FALSE(KdvSyncRecStart(kMaterial));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(KOVA_E_NO_SESSION));
    ASSERT_TRUE(KdvBeginPlayback());
    Queue(kMaterial);
    ASSERT_TRUE(KdvSyncRec(kMaterial, -5, -5)) << std::hex << GetLastError();
    EXPECT_EQ(KdvGetAdjustment(270), -5);
    EXPECT_EQ(KdvGetAdjustment(271), -5);
    EXPECT_EQ(KdvGetDriverState(), 513u);
    EXPECT_EQ(KdvIsSyncRec(), 1u);
    // The countdowns as armed (192, 292, 197, 287), less the frames counted
    // down since; the interrupt routine counts all four at once.
    KovaStatusBlock& status = Status();
    std::uint32_t words[4];
    do {
        words[0] = KovaShared(status.runCountdown).load();
        words[1] = KovaShared(status.pauseCountdown).load();
        words[2] = KovaShared(status.recordCountdown).load();
        words[3] = KovaShared(status.recordPauseCountdown).load();
    } while (KovaShared(status.runCountdown).load() != words[0]);
    const std::uint32_t elapsed = 192 - words[0];
    EXPECT_LT(elapsed, 30u);
    EXPECT_EQ(words[1] + elapsed, 292u);
    EXPECT_EQ(words[2] + elapsed, 197u);
    EXPECT_EQ(words[3] + elapsed, 287u);

    // The interrupt routine runs the countdowns: the output pauses after the material.
    ASSERT_TRUE(kova::test::WaitUntil(
        [&] {
            Queue(kMaterial);
            std::this_thread::sleep_for(5ms);
            return KdvGetDriverState() == 514u;
        },
        60s));
    EXPECT_EQ(KdvIsSyncRec(), 0u);
    ASSERT_TRUE(WaitDeckMode(6));
    ASSERT_TRUE(KdvStopPlayback());
    ASSERT_TRUE(KdvEndPlayback());

    // Recorded from the tape's start, where the deck paused, on.
    const std::vector<DvFrame> tape = ReadTape();
    ASSERT_GE(tape.size(), source_.size());
    const auto first = MarkerOf(tape[0]);
    ASSERT_TRUE(first);
    EXPECT_GE(*first, kFirstRecorded);
    EXPECT_LE(*first, kFirstRecorded + kLatency);
    std::uint32_t n = *first;
    std::size_t i = 0;
    for (; i < tape.size() && MarkerOf(tape[i]) == n; ++i, ++n) {
    }
    const std::uint32_t last = n - 1;
    EXPECT_GE(last, kLastRecorded);
    EXPECT_LE(last, kLastRecorded + kLatency);
    // Past the recording the tape is as it was.
    for (; i < source_.size(); ++i)
        EXPECT_FALSE(MarkerOf(tape[i])) << "tape frame " << i;
}

} // namespace
