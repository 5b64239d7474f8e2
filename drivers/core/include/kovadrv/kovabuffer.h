// The driver's DMA buffer as the bridge, the driver and the device library
// share it. Every offset here is part of that contract. Words are 32-bit
// little-endian; the records keep their exact byte layout and hold no
// pointers. Words that two parties write are reached as atomics over the
// mapping (KovaShared below), with sequentially consistent ordering for the
// hand-over words.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Buffer layout (KovaDmaBuffer): offsets from the buffer's base.

inline constexpr std::uint32_t KOVA_WORK_SLOT_INDEX = 0x00000;  // ring slot of the DMA engine
inline constexpr std::uint32_t KOVA_WORK_EVENT_SLOT = 0x00004;  // event slot of the DMA engine, 0..31
inline constexpr std::uint32_t KOVA_WORK_NO_FRAME = 0x00008;    // nonzero: no usable frame this period
inline constexpr std::uint32_t KOVA_WORK_EVENT_RING = 0x0000C;  // 32 slots of 8 records of 10 bytes
inline constexpr std::uint32_t KOVA_EVENT_RING_SLOTS = 32;
inline constexpr std::uint32_t KOVA_EVENT_SLOT_BYTES = 80;
inline constexpr std::uint32_t KOVA_EVENT_RECORD_BYTES = 10;    // five 16-bit words, the code first
inline constexpr std::uint32_t KOVA_PROGRAM_AREA = 0x04000;     // the bridge's register program
inline constexpr std::uint32_t KOVA_PROGRAM_AREA_SIZE = 0x0C000;
inline constexpr std::uint32_t KOVA_STATUS_BLOCK = 0x10000;     // KovaStatusBlock
inline constexpr std::uint32_t KOVA_DV_INFO_BLOCK = 0x10400;    // KovaDvInfoBlock
inline constexpr std::uint32_t KOVA_FRAME_RING = 0x14000;       // NumFrames frame slots

// Frame geometry by video standard.
inline constexpr std::uint32_t KOVA_FRAME_SIZE_NTSC = 120000;
inline constexpr std::uint32_t KOVA_FRAME_SIZE_PAL = 144000;
inline constexpr std::uint32_t KOVA_DIF_SEQUENCES_NTSC = 10;
inline constexpr std::uint32_t KOVA_DIF_SEQUENCES_PAL = 12;
inline constexpr std::uint32_t KOVA_DIF_SEQUENCE_BYTES = 12000;

// Frame slots: 32 when the registry holds no NumFrames. A value from the
// registry is bounded to 2..55: fewer than two slots leave nothing to gate
// with, and the register program area holds the transmit program for at most
// 55 PAL slots.
inline constexpr std::uint32_t KOVA_DEFAULT_NUM_FRAMES = 32;
inline constexpr std::uint32_t KOVA_MIN_NUM_FRAMES = 2;
inline constexpr std::uint32_t KOVA_MAX_NUM_FRAMES = 55;

constexpr std::uint32_t KovaBoundNumFrames(std::uint32_t registry_value)
{
    return registry_value < KOVA_MIN_NUM_FRAMES   ? KOVA_MIN_NUM_FRAMES
           : registry_value > KOVA_MAX_NUM_FRAMES ? KOVA_MAX_NUM_FRAMES
                                                  : registry_value;
}

// The ring always has room for NumFrames PAL frames; whole 4 KB pages.
constexpr std::size_t KovaBufferSize(std::uint32_t num_frames)
{
    return (std::size_t{num_frames} * KOVA_FRAME_SIZE_PAL + 0x14FFF) / 4096 * 4096;
}

static_assert(KovaBufferSize(32) == 4689920);
static_assert(KovaBufferSize(5) == 802816);

// ---------------------------------------------------------------------------
// AV/C frame in shared memory: length in bytes, then up to eight words, each
// holding four wire bytes with the first in bits 31-24 (the quadlet value).

struct AvcFrame {
    std::uint32_t length;
    std::uint32_t words[8];
};
static_assert(sizeof(AvcFrame) == 36);

// ---------------------------------------------------------------------------
// KovaStatusBlock at buffer + 0x10000, 1 KB.
//
// Hand-over: before it reprograms the DMA engine or resets counters, the
// device library stores hostRequest = 1 and then waits while isrBusy reads 1;
// the interrupt routine stores isrBusy = 1 and then reads hostRequest. Both
// sides use sequentially consistent atomics (KovaShared's default), so that
// once the library has seen isrBusy clear no routine runs on the buffer until
// it clears hostRequest. commandWriterBusy guards the command slot, the
// transaction fields and deckModePrediction the same way.

struct KovaStatusBlock {
    std::uint32_t hardwareFrameCount;   // +0   frames the DMA engine completed
    std::uint32_t hostFrameCount;       // +4   capture: frames given back; playback: queued
    std::int32_t mode;                  // +8   0 capture, 2 playback, 3 paused, else no gating
    std::uint32_t reserved12[5];        // +12
    std::uint32_t boardInitState;       // +32  0 until the board was initialised after load
    std::uint32_t reserved36[3];        // +36
    std::uint32_t driverState;          // +48  the device library's KovaDriverState
    std::uint32_t reserved52;           // +52
    std::uint32_t runCountdown;         // +56  1 -> 0 releases the DMA hold
    std::uint32_t pauseCountdown;       // +60  1 -> 0 pauses the output
    std::uint32_t recordCountdown;      // +64  1 -> 0 sends RECORD
    std::uint32_t recordPauseCountdown; // +68  1 -> 0 sends RECORD PAUSE
    std::uint32_t timecodeRequest;      // +72  nonzero asks for TIME CODE polls
    std::uint32_t timecodeResponseCode; // +76
    std::int32_t timecodeValue;         // +80  bytes 4-7 of the response; -1 none
    AvcFrame commandSlot;               // +84  sent once; the driver clears its length
    AvcFrame resendCopy;                // +120
    AvcFrame lastSent;                  // +156
    AvcFrame lastResponse;              // +192 byte +197 is the response's opcode
    std::uint32_t eventReadPosition;    // +228 work-area offset of the next event record
    std::uint32_t slotTrackingReset;    // +232
    std::uint32_t reserved236;          // +236
    std::uint32_t connected;            // +240
    std::uint32_t frameArrived;         // +244
    std::uint32_t commandWriterBusy;    // +248
    std::uint32_t dvFormatCode;         // +252
    std::uint32_t pauseFieldMode;       // +256 1, 2 or 3
    std::uint32_t transactionState;     // +260 1 pending, 0 answered, 2 timed out, 3 aborted
    std::uint32_t transactionTimeout;   // +264 interrupts left
    AvcFrame transactionCommand;        // +268
    AvcFrame transactionResponse;       // +304 byte +311 is the response code byte
    std::uint32_t deckModePrediction;   // +340
    std::uint32_t deviceChangeCounter;  // +344
    std::uint32_t reserved348;          // +348 the register programs store a bridge register here
    std::uint32_t transportState;       // +352 operand x 256 + opcode
    std::uint32_t reserved356[20];      // +356
    std::uint32_t isrBusy;              // +436 1 while the interrupt routine works
    std::uint32_t hostRequest;          // +440 nonzero: the routine only acknowledges
    std::uint32_t deviceStatus;         // +444 1 search pending, 2 none, 0x100 + model
    std::uint32_t reserved448[144];     // to the end of the block
};

static_assert(sizeof(KovaStatusBlock) == 0x400);
static_assert(offsetof(KovaStatusBlock, mode) == 8);
static_assert(offsetof(KovaStatusBlock, boardInitState) == 32);
static_assert(offsetof(KovaStatusBlock, driverState) == 48);
static_assert(offsetof(KovaStatusBlock, runCountdown) == 56);
static_assert(offsetof(KovaStatusBlock, recordPauseCountdown) == 68);
static_assert(offsetof(KovaStatusBlock, timecodeValue) == 80);
static_assert(offsetof(KovaStatusBlock, commandSlot) == 84);
static_assert(offsetof(KovaStatusBlock, resendCopy) == 120);
static_assert(offsetof(KovaStatusBlock, lastSent) == 156);
static_assert(offsetof(KovaStatusBlock, lastResponse) == 192);
static_assert(offsetof(KovaStatusBlock, eventReadPosition) == 228);
static_assert(offsetof(KovaStatusBlock, slotTrackingReset) == 232);
static_assert(offsetof(KovaStatusBlock, connected) == 240);
static_assert(offsetof(KovaStatusBlock, commandWriterBusy) == 248);
static_assert(offsetof(KovaStatusBlock, dvFormatCode) == 252);
static_assert(offsetof(KovaStatusBlock, pauseFieldMode) == 256);
static_assert(offsetof(KovaStatusBlock, transactionState) == 260);
static_assert(offsetof(KovaStatusBlock, transactionCommand) == 268);
static_assert(offsetof(KovaStatusBlock, transactionResponse) == 304);
static_assert(offsetof(KovaStatusBlock, deckModePrediction) == 340);
static_assert(offsetof(KovaStatusBlock, deviceChangeCounter) == 344);
static_assert(offsetof(KovaStatusBlock, transportState) == 352);
static_assert(offsetof(KovaStatusBlock, isrBusy) == 436);
static_assert(offsetof(KovaStatusBlock, hostRequest) == 440);
static_assert(offsetof(KovaStatusBlock, deviceStatus) == 444);

// Byte offsets of the AV/C bytes that readers take singly.
inline constexpr std::uint32_t KOVA_STATUS_RESPONSE_OPCODE_BYTE = 197;
inline constexpr std::uint32_t KOVA_STATUS_TRANSACTION_RCODE_BYTE = 311;

// Values of the words above.
inline constexpr std::uint32_t KOVA_TRANSACTION_ANSWERED = 0;
inline constexpr std::uint32_t KOVA_TRANSACTION_PENDING = 1;
inline constexpr std::uint32_t KOVA_TRANSACTION_TIMED_OUT = 2;
inline constexpr std::uint32_t KOVA_TRANSACTION_ABORTED = 3;
inline constexpr std::uint32_t KOVA_DEVICE_SEARCHING = 1;
inline constexpr std::uint32_t KOVA_DEVICE_NOT_FOUND = 2;
inline constexpr std::uint32_t KOVA_DEVICE_FOUND = 0x100; // plus the model code
inline constexpr std::uint32_t KOVA_DV_FORMAT_CODE = 260;

// ---------------------------------------------------------------------------
// KovaDvInfoBlock at buffer + 0x10400, 15 KB: the newest received frame's
// metadata. Packs are 5 bytes (header, four data bytes); a missing pack
// reads 0xFF. Readers take the tail fields through the copy at 0x200.

struct KovaDvInfoBlock {
    std::uint8_t subcodeSync3[5];       // 0x000
    std::uint8_t subcodeSync4First[5];  // 0x005 first half of the DIF sequences
    std::uint8_t subcodeSync5First[5];  // 0x00A
    std::uint8_t subcodeSync4Second[5]; // 0x00F second half
    std::uint8_t subcodeSync5Second[5]; // 0x014
    std::uint8_t filler019[60];         // 0x019 0xFF
    std::uint8_t vauxSource[5];         // 0x055 pack 0x60
    std::uint8_t filler05A[5];          // 0x05A 0xFF
    std::uint8_t vauxRecordingDate[5];  // 0x05F pack 0x62
    std::uint8_t vauxRecordingTime[5];  // 0x064 pack 0x63
    std::uint8_t filler069[230];        // 0x069 0xFF through 0x14E
    std::uint8_t reserved14F[114];      // 0x14F
    std::uint8_t audioFormat;           // 0x1C1 bits 1-0 rate code, bit 2 12-bit
    std::uint8_t reserved1C2;           // 0x1C2
    std::uint8_t headerBits;            // 0x1C3 bits 7-6 from the DIF header
    std::uint8_t reserved1C4[4];        // 0x1C4
    std::uint8_t trackNumber[3];        // 0x1C8 low byte first
    std::uint8_t reserved1CB[3];        // 0x1CB
    std::uint8_t deckMode;              // 0x1CE
    std::uint8_t zeroWords[4];          // 0x1CF two 16-bit words, always 0
    std::uint8_t reserved1D3[11];       // 0x1D3
    std::uint8_t deckFlags;             // 0x1DE bit 6: the last transport state was stable
    std::uint8_t reserved1DF[33];       // 0x1DF
    std::uint8_t tailCopy[128];         // 0x200 copy of 0x180..0x1FF
    std::uint8_t reserved280[0x3C00 - 0x280];
};

static_assert(sizeof(KovaDvInfoBlock) == 0x3C00);
static_assert(offsetof(KovaDvInfoBlock, filler019) == 0x019);
static_assert(offsetof(KovaDvInfoBlock, vauxSource) == 0x055);
static_assert(offsetof(KovaDvInfoBlock, vauxRecordingDate) == 0x05F);
static_assert(offsetof(KovaDvInfoBlock, vauxRecordingTime) == 0x064);
static_assert(offsetof(KovaDvInfoBlock, filler069) == 0x069);
static_assert(offsetof(KovaDvInfoBlock, audioFormat) == 0x1C1);
static_assert(offsetof(KovaDvInfoBlock, headerBits) == 0x1C3);
static_assert(offsetof(KovaDvInfoBlock, trackNumber) == 0x1C8);
static_assert(offsetof(KovaDvInfoBlock, deckMode) == 0x1CE);
static_assert(offsetof(KovaDvInfoBlock, zeroWords) == 0x1CF);
static_assert(offsetof(KovaDvInfoBlock, deckFlags) == 0x1DE);
static_assert(offsetof(KovaDvInfoBlock, tailCopy) == 0x200);

// The tail that is copied, and where readers find its fields in the copy.
inline constexpr std::uint32_t KOVA_INFO_TAIL = 0x180;
inline constexpr std::uint32_t KOVA_INFO_TAIL_BYTES = 0x80;
inline constexpr std::uint32_t KOVA_INFO_COPY_AUDIO_FORMAT = 0x241;
inline constexpr std::uint32_t KOVA_INFO_COPY_HEADER_BITS = 0x243;
inline constexpr std::uint32_t KOVA_INFO_COPY_TRACK_NUMBER = 0x248;
inline constexpr std::uint32_t KOVA_INFO_COPY_DECK_MODE = 0x24E;
inline constexpr std::uint32_t KOVA_INFO_COPY_DECK_FLAGS = 0x25E;
inline constexpr std::uint8_t KOVA_DECK_FLAG_STABLE = 0x40;

// ---------------------------------------------------------------------------
// A shared word of the buffer as an atomic. Every access to a word that
// another party writes goes through this.

template <class T>
inline std::atomic_ref<T> KovaShared(T& word)
{
    return std::atomic_ref<T>(word);
}
