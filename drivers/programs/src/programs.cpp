#include "kovadrv/programs.h"

#include "kovadrv/kovabuffer.h"

#include <algorithm>
#include <cassert>

namespace {

// Bridge register 0x94 carries return addresses between the program's blocks.
constexpr std::uint32_t kReturn = 0x94;

// Word indexes of the common head.
constexpr std::size_t kStopSubroutine = 6;
constexpr std::size_t kStopReturnWord = 19;
constexpr std::size_t kHalt = 20;
constexpr std::size_t kDelaySubroutine = 28;
constexpr std::size_t kDelayReturnWord = 83;
constexpr std::size_t kControlBlocks = 84;
constexpr std::size_t kControlBlockWords = 77;
constexpr std::uint32_t kEventSlots = KOVA_EVENT_RING_SLOTS;
constexpr std::size_t kStepper = 2548;
constexpr std::size_t kStepperReturnWord = 2557;
constexpr std::size_t kStepperBack = 2554;
constexpr std::size_t kStepperCurrentWord = 2553;
constexpr std::size_t kStartSequence = 2558;

// Program condition bits.
constexpr std::uint32_t kFrameEvent = 0x00020000;
constexpr std::uint32_t kPeriodEvent = 0x00040000;
constexpr std::uint32_t kLateEvent = 0x00080000;
constexpr std::uint32_t kDriverStop = 0x00200000;  // SIG0
constexpr std::uint32_t kLibraryStop = 0x00800000; // SIG2
constexpr std::uint32_t kHold = 0x02000000;        // SIG4

constexpr std::uint32_t kChunkBytes = 30000;
constexpr std::uint32_t kStatusWord348 = KOVA_STATUS_BLOCK + 348;

// 16-bit DEBI write to link register x.
constexpr std::uint32_t LinkWrite(std::uint32_t x) { return 0x40000 + x; }

class ProgramWriter {
public:
    explicit ProgramWriter(const KovaProgramLayout& layout) : layout_(layout) {}

    std::uint32_t P(std::size_t word) const { return layout_.programPhysical + static_cast<std::uint32_t>(4 * word); }
    std::uint32_t Buffer(std::uint32_t offset) const { return layout_.basePhysical + offset; }
    std::size_t Here() const { return words_.size(); }

    void Word(std::uint32_t w) { words_.push_back(w); }
    void Zeros(int n) { words_.insert(words_.end(), static_cast<std::size_t>(n), 0); }
    void Load(std::uint32_t reg, std::uint32_t value)
    {
        Word(0x90000100 + reg / 4);
        Word(value);
    }
    void Store(std::uint32_t reg, std::uint32_t address)
    {
        Word(0xA0000100 + reg / 4);
        Word(address);
    }
    void Jump(std::uint32_t condition, std::uint32_t address)
    {
        Word(0x80000000 + condition);
        Word(address);
    }
    void Pause(std::uint32_t condition) { Word(0x20000000 + condition); }
    void Interrupt() { Word(0x60000000); }
    void Stop() { Word(0x50000000); }
    // Clear the DEBI upload event, upload, and wait until it is done.
    void DebiGo()
    {
        Word(2);
        Word(0x40000002);
        Pause(2);
    }
    void Debi(std::uint32_t config, std::uint32_t ad, std::uint32_t command)
    {
        Load(0x7C, config);
        DebiSameConfig(ad, command);
    }
    void DebiSameConfig(std::uint32_t ad, std::uint32_t command)
    {
        Load(0x88, ad);
        Load(0x80, command);
        DebiGo();
    }
    void DebiWithoutAd(std::uint32_t config, std::uint32_t command)
    {
        Load(0x7C, config);
        Load(0x80, command);
        DebiGo();
    }
    // Gives the link chip's access gate back through 3, or 5, then 1.
    void GateRelease(std::uint32_t first)
    {
        Debi(0x00CE0000, first, LinkWrite(0x22));
        DebiSameConfig(1, LinkWrite(0x22));
    }
    // Returns through the stepper to the word after the jump.
    void CallStepper(std::size_t returnWord)
    {
        Load(kReturn, P(returnWord));
        Jump(0, P(kStepper));
    }
    // The stops a slot's wait looks at: the library's ends the program; the
    // driver's runs the stop routine, which returns to the wait at waitWord.
    void StopBranches(std::size_t waitWord)
    {
        Jump(kLibraryStop, P(kHalt));
        Zeros(7);
        Load(kReturn, P(waitWord));
        Jump(kDriverStop, P(kStopSubroutine));
        Zeros(7);
    }
    // One DEBI block transfer per chunk of the slot's frame, 0x10 the link
    // chip's frame port.
    void FrameChunks(std::uint32_t slot, std::uint32_t commandBase)
    {
        for (std::uint32_t offset = 0; offset < layout_.frameSize; offset += kChunkBytes) {
            const std::uint32_t n = std::min(kChunkBytes, layout_.frameSize - offset);
            Load(0x88, layout_.ringPhysical + slot * layout_.frameSize + offset);
            Load(0x80, (n << 17) + commandBase);
            DebiGo();
        }
    }
    // The end of a slot block: the stepper, the frame interrupt, and the
    // hold that keeps the program on this slot.
    void SlotTail(std::size_t holdTarget)
    {
        CallStepper(Here() + 4);
        Interrupt();
        Jump(kHold, P(holdTarget));
        Zeros(7);
    }

    void CommonHead();
    std::vector<std::uint32_t> Take() { return std::move(words_); }

private:
    void ControlBlock(std::uint32_t k);

    const KovaProgramLayout& layout_;
    std::vector<std::uint32_t> words_;
};

void ProgramWriter::CommonHead()
{
    Load(kReturn, 0);
    Store(kReturn, Buffer(KOVA_WORK_EVENT_SLOT));
    Jump(0, P(kStartSequence));

    // Stop subroutine: stops, and resumes at its caller's address on restart.
    Store(kReturn, P(kStopReturnWord));
    Stop();
    Zeros(9);
    Jump(0, 0);

    Stop();
    Zeros(5);
    Jump(0, P(kHalt));

    // Delay subroutine: ten reads of link register 0x22.
    Store(kReturn, P(kDelayReturnWord));
    Load(0x7C, 0x03CE0000);
    for (int i = 0; i < 10; ++i) {
        Load(0x80, 0x00050022);
        DebiGo();
    }
    Jump(0, 0);

    for (std::uint32_t k = 0; k < kEventSlots; ++k)
        ControlBlock(k);

    // Stepper: runs the current control block and makes the one it returns current.
    Store(kReturn, P(kStepperReturnWord));
    Load(kReturn, P(kStepperBack));
    Jump(0, P(kControlBlocks));
    Store(kReturn, P(kStepperCurrentWord));
    Jump(0, 0);
    assert(Here() == kStartSequence);
}

// Moves the link chip's queued event records into event slot k.
void ProgramWriter::ControlBlock(std::uint32_t k)
{
    const std::size_t b = Here();
    const std::uint32_t records = Buffer(KOVA_WORK_EVENT_RING + KOVA_EVENT_SLOT_BYTES * k);
    Store(kReturn, P(b + kControlBlockWords - 1));
    Debi(0x00CE0000, 0, LinkWrite(0x22));
    Load(kReturn, P(b + 15));
    Jump(0, P(kDelaySubroutine));
    Debi(0x024A0000, records, 0x00A10040);
    Debi(0x018A0000, records, 0x00A00042);
    Debi(0x018E0000, 1, LinkWrite(0x13E));
    Load(0x7C, 0x024E0000);
    Load(0x80, 0x00050120);
    DebiGo();
    Store(0x84, Buffer(kStatusWord348));
    Debi(0x018E0000, 0, LinkWrite(0x13E));
    Debi(0x00CE0000, 1, LinkWrite(0x22));
    Load(kReturn, k);
    Store(kReturn, Buffer(KOVA_WORK_EVENT_SLOT));
    Load(kReturn, P(kControlBlocks + kControlBlockWords * ((k + 1) % kEventSlots)));
    Jump(0, 0);
    assert(Here() - b == kControlBlockWords);
}

} // namespace

std::vector<std::uint32_t> KovaBuildReceiveProgram(const KovaProgramLayout& layout, std::uint32_t c2, std::uint32_t e2)
{
    ProgramWriter w(layout);
    w.CommonHead();
    w.Debi(0x00CE0000, c2 & 0xFFFF, LinkWrite(0x12));
    w.DebiSameConfig(e2 & 0xFFFF, LinkWrite(0x20));
    w.GateRelease(3);

    const std::size_t first = w.Here();
    for (std::uint32_t i = 0; i < layout.numFrames; ++i) {
        const std::size_t s = w.Here();
        w.Load(kReturn, i);
        w.Store(kReturn, w.Buffer(KOVA_WORK_SLOT_INDEX));
        // Wait for a frame, a period without one, or a stop.
        w.Word(kPeriodEvent);
        w.Pause(0x08A60000);
        w.StopBranches(s + 4);
        w.Jump(kFrameEvent, w.P(s + 62));
        // A period without a frame.
        w.Zeros(7);
        w.GateRelease(3);
        w.CallStepper(s + 55);
        w.Load(kReturn, 1);
        w.Store(kReturn, w.Buffer(KOVA_WORK_NO_FRAME));
        w.Interrupt();
        w.Jump(0, w.P(s + 4));
        // A frame: read it from the frame port into the slot.
        w.GateRelease(3);
        w.Load(0x7C, 0x00CE0000);
        w.Load(0x80, LinkWrite(0x18));
        w.DebiGo();
        w.Load(0x7C, 0x010A0000);
        w.FrameChunks(i, 0x10010);
        w.SlotTail(s + 4);
    }
    w.Jump(0, w.P(first));
    return w.Take();
}

std::vector<std::uint32_t> KovaBuildTransmitProgram(const KovaProgramLayout& layout, std::uint32_t t, std::uint32_t u)
{
    ProgramWriter w(layout);
    w.CommonHead();
    w.Debi(0x03CE0000, 0, LinkWrite(0x16));
    w.DebiSameConfig(0, LinkWrite(0x18));
    w.DebiSameConfig((u & 0x7F93) | 0x64, LinkWrite(0x20));
    w.Debi(0x00CE0000, t & 0xFFFF, LinkWrite(0x12));
    w.GateRelease(3);

    const std::size_t first = w.Here();
    const std::uint32_t chunks = (layout.frameSize + kChunkBytes - 1) / kChunkBytes;
    const std::size_t blockWords = 138 + 7 * std::size_t{chunks};
    for (std::uint32_t i = 0; i < layout.numFrames; ++i) {
        const std::size_t s = w.Here();
        w.Load(kReturn, i);
        w.Store(kReturn, w.Buffer(KOVA_WORK_SLOT_INDEX));
        w.DebiWithoutAd(0x00CE0000, LinkWrite(0x16));
        // Wait for the chip to want a frame, a period, a late frame or a stop.
        w.Word(0x000E0000);
        w.Pause(0x08AE0000);
        w.StopBranches(s + 11);
        w.Jump(kFrameEvent, w.P(s + 106));
        w.Zeros(7);
        w.Jump(kLateEvent, w.P(s + 74));
        // A period.
        w.Zeros(7);
        w.GateRelease(3);
        w.CallStepper(s + 71);
        w.Interrupt();
        w.Jump(0, w.P(s + 11));
        // A late frame.
        w.GateRelease(5);
        w.CallStepper(s + 94);
        w.Interrupt();
        w.Jump(kHold, w.P(s + 11));
        w.Zeros(7);
        w.Jump(0, w.P(s + blockWords));
        // The chip wants a frame: write the slot to the frame port.
        w.GateRelease(3);
        w.Load(0x7C, 0x00CA0000);
        w.FrameChunks(i, 0x10);
        w.SlotTail(s + 4);
        assert(w.Here() - s == blockWords);
    }
    w.Jump(0, w.P(first));
    return w.Take();
}

bool KovaWriteProgram(std::span<const std::uint32_t> program, std::uint8_t* programArea)
{
    if (program.size() * 4 > KOVA_PROGRAM_AREA_SIZE)
        return false;
    for (std::uint32_t word : program) {
        *programArea++ = static_cast<std::uint8_t>(word);
        *programArea++ = static_cast<std::uint8_t>(word >> 8);
        *programArea++ = static_cast<std::uint8_t>(word >> 16);
        *programArea++ = static_cast<std::uint8_t>(word >> 24);
    }
    return true;
}
