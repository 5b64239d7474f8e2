// KovaBoardHw: the device's board. It owns the mapped register window and
// brings the bridge, the FPGA and the DV link chip up and down; capture,
// idle receive and playback set the link chip up through it.
#pragma once

#include "board_io.h"
#include "device.h"

#include <atomic>
#include <cstdint>
#include <memory>

// The DV link chip's registers (16-bit, at these local-bus addresses).
inline constexpr std::uint32_t kKovaLinkHeader = 0x10;        // header pattern; the frame port
inline constexpr std::uint32_t kKovaLinkControlWord = 0x12;
inline constexpr std::uint32_t kKovaLink16 = 0x16;
inline constexpr std::uint32_t kKovaLink18 = 0x18;
inline constexpr std::uint32_t kKovaLinkControl = 0x20;
inline constexpr std::uint32_t kKovaLinkGate = 0x22;          // host access gate
inline constexpr std::uint32_t kKovaLinkIsoWait = 0x24;       // transmit wait value
inline constexpr std::uint32_t kKovaLinkInit = 0x100;
inline constexpr std::uint32_t kKovaLinkAsyncStatus = 0x102;  // byte; bit 7: a receive token waits
inline constexpr std::uint32_t kKovaLinkCommand = 0x104;
inline constexpr std::uint32_t kKovaLinkReceiveToken = 0x106;
inline constexpr std::uint32_t kKovaLinkTiming10E = 0x10E;
inline constexpr std::uint32_t kKovaLinkTiming110 = 0x110;
inline constexpr std::uint32_t kKovaLinkTiming112 = 0x112;
inline constexpr std::uint32_t kKovaLinkTiming114 = 0x114;
inline constexpr std::uint32_t kKovaLinkTiming118 = 0x118;
inline constexpr std::uint32_t kKovaLinkPage = 0x13E;         // 1 selects register page 1

// Command words of the link chip's command register (kKovaLinkCommand).
inline constexpr std::uint32_t kKovaLinkStart = 0x200;         // answered by kKovaLinkStartedToken
inline constexpr std::uint32_t kKovaLinkEndReceive = 0x400;    // ends the receive in progress
inline constexpr std::uint32_t kKovaLinkRearmAfterStart = 0x6311; // re-arm the isochronous contexts
inline constexpr std::uint32_t kKovaLinkRearmIso = 0x6321;     // the same, before a receive or transmit
// The receive token with which the chip answers its start command.
inline constexpr std::uint16_t kKovaLinkStartedToken = 0xF1;

// MC2 writes that hold and release the register programs' frame DMA.
inline constexpr std::uint32_t kKovaMc2HoldFrames = 0x80008000;
inline constexpr std::uint32_t kKovaMc2RunFrames = 0x80000000;

class KovaBoardHw final : public KovaPart<IKovaBoardHw> {
public:
    explicit KovaBoardHw(KovaDevice& device) : KovaPart(device) {}

    // Bring-up at every open of the device; first is the first open in the
    // system, which also loads the FPGA when the board is unconfigured.
    KovaResult Open(bool first);
    // Whether this open sent the link chip its start command: only then does
    // an answer come to wait for.
    bool LinkStarted() const { return linkStarted_; }
    // Waits (up to its time-out) for the chip's answer to its start
    // command; false when none came.
    bool WaitForStartToken();
    // Quiets the link chip when last, and unmaps the window.
    void Close(bool last);
    bool IsOpen() const { return open_.load(); }

    // KovaDevice::ReadEeprom and GetHardwareSerial.
    KovaResult ReadEeprom(BYTE* buffer, DWORD count, DWORD* read);
    KovaResult GetHardwareSerial(BYTE* record);

    // The link chip's host access gate.
    void TakeAccessGate();
    void ReleaseAccessGate();

    // Program the link chip for receiving (capture, idle receive) or
    // transmitting (playback) and write the matching register program.
    KovaResult ReceiveSetup();
    KovaResult TransmitSetup();
    void StartProgram();
    // Holds (true) or releases the frame DMA.
    void HoldFrames(bool hold) { Io().Write(kKovaMc2, hold ? kKovaMc2HoldFrames : kKovaMc2RunFrames); }
    // False when the program did not stop within its time-out.
    bool StopProgram();

    // The register window; valid while the board is open.
    KovaBoardIo Io() { return KovaBoardIo(*window_); }
    // 16-bit link-chip register accesses through it.
    bool LinkWrite(std::uint32_t address, std::uint32_t value);
    std::uint16_t LinkRead(std::uint32_t address);

    std::uint16_t TimeStampOffset() const { return timeStampOffset_.load(); }
    void SetTimeStampOffset(std::uint16_t offset) { timeStampOffset_.store(offset); }
    std::uint16_t IsoWait() const { return isoWait_.load(); }
    void SetIsoWait(std::uint16_t wait) { isoWait_.store(wait); }

private:
    bool MapWindow(bool initialWrites);
    bool LoadFpga(KovaBoardIo& io);
    bool InitialiseLinkChip(KovaBoardIo& io, bool configured);
    void LinkReset();

    std::unique_ptr<KovaRegisterWindow> window_;
    std::atomic<bool> open_{false};
    bool linkStarted_ = false;
    std::atomic<std::uint16_t> timeStampOffset_{0};
    std::atomic<std::uint16_t> isoWait_{1184};
};

// The board's serial record, from the cache of the shared section or read
// through the given window (and then cached). The caller holds the global
// lock, or has waited for it in vain.
bool KovaCachedSerialRecord(KovaSharedSection& shared, KovaRegisterWindow* window, std::uint8_t record[8]);

// The serial record read through a driver handle and register window of the
// caller's own, for the first process attach.
bool KovaReadSerialRecordOwnHandle(KovaSharedSection& shared, std::uint8_t record[8]);
