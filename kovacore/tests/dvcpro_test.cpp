// DVCPRO (DV format 258) on the board: playback frames carry its header bits,
// and the format reader gives 258 for a stream that carries them.
#include "api_fixture.h"

namespace {

constexpr std::size_t kFrameSize = KOVA_FRAME_SIZE_NTSC;
constexpr std::size_t kSequences = KOVA_DIF_SEQUENCES_NTSC;

// Byte 4 of the header blocks: bits 6-5 the board's format bits (01 for
// DVCPRO), bits 2-0 the track application (001 for SMPTE 314M).
constexpr std::uint8_t kFormatBits = 0x60;
constexpr std::uint8_t kDvcproBits = 0x20;
constexpr std::uint8_t kApplicationBits = 0x07;

class KovaDvcproTest : public KovaApiTest {};

TEST_F(KovaDvcproTest, PlaybackFramesCarryTheDvcproHeaderBits)
{
    StartService();
    Open();
    WaitForDeck();
    ASSERT_TRUE(KdvSetAdjustment(264, 258)) << std::hex << GetLastError();
    EXPECT_EQ(KdvGetAdjustment(264), 258);
    ASSERT_TRUE(KdvBeginPlayback()) << std::hex << GetLastError();
    const std::vector<DvFrame> tape = ReadTape();
    ASSERT_GE(tape.size(), 4u);
    for (DWORD n = 0; n < 4; ++n)
        std::memcpy(KdvGetPlaybackFrameAddr(n), tape[n].data(), kFrameSize);
    KdvSetPlaybackFrame(4);
    for (DWORD n = 0; n < 4; ++n) {
        const BYTE* frame = KdvGetPlaybackFrameAddr(n);
        for (std::size_t q = 0; q < kSequences; ++q) {
            const std::uint8_t byte4 = frame[q * KOVA_DIF_SEQUENCE_BYTES + 4];
            EXPECT_EQ(byte4 & kFormatBits, kDvcproBits) << "frame " << n << " sequence " << q;
            EXPECT_EQ(byte4 & kApplicationBits, 1) << "frame " << n << " sequence " << q;
        }
    }
    EXPECT_TRUE(KdvEndPlayback());
}

TEST_F(KovaDvcproTest, TheFormatReaderGives258ForADvcproStream)
{
    // The service's tape, made first and marked as DVCPRO in every header.
    const std::string tapePath = Folders().Path("board-tape-ntsc.dv");
    ASSERT_EQ(kova::test::MakeDvTape({"--standard", "ntsc", "--seconds", "2", "--out", tapePath}), 0);
    std::string bytes = kova::test::ReadFileBytes(tapePath);
    ASSERT_EQ(bytes.size() % kFrameSize, 0u);
    for (std::size_t at = 0; at < bytes.size(); at += KOVA_DIF_SEQUENCE_BYTES)
        bytes[at + 4] = static_cast<char>((bytes[at + 4] & ~kFormatBits) | kDvcproBits);
    kova::test::WriteFileBytes(tapePath, bytes);

    StartService();
    Open();
    PlayDeck();
    EXPECT_TRUE(kova::test::WaitUntil([] { return KdvGetDvFormat() == 258; }, 30s)) << KdvGetDvFormat();
    EXPECT_EQ(KdvGetDvFormat2(), 258u);
}

} // namespace
