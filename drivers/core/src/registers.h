// Bridge registers and link-chip registers as the driver uses them.
#pragma once

#include <cstdint>

namespace kovadrv {

namespace bridge {
inline constexpr std::uint32_t DEBI_CONFIG = 0x7C;
inline constexpr std::uint32_t DEBI_COMMAND = 0x80;
inline constexpr std::uint32_t DEBI_PAGE = 0x84;
inline constexpr std::uint32_t DEBI_AD = 0x88;
// Reads kBoardInterrupt while the driver has its interrupt enabled and zero after disable_irq, as
// the controls test checks.
inline constexpr std::uint32_t IER = 0xDC;
inline constexpr std::uint32_t MC1 = 0xFC;
inline constexpr std::uint32_t MC2 = 0x100;
inline constexpr std::uint32_t ISR = 0x10C;
inline constexpr std::uint32_t PSR = 0x110;

inline constexpr std::uint32_t kBoardInterrupt = 0x08000000; // ISR and IER bit 27
inline constexpr std::uint32_t kMc1RpsRunning = 1u << 12;
inline constexpr std::uint32_t kPsrDebiBusy = 1u << 19;
// In the MC1 and MC2 words the high half picks the bits to change and the low half gives their new
// values, so bits that are not picked keep their state.
inline constexpr std::uint32_t kMc1Startup = 0x09800980;
inline constexpr std::uint32_t kMc1StartRps = 0x10001000;
inline constexpr std::uint32_t kMc2Startup = 0x077F077F;
inline constexpr std::uint32_t kMc2DebiUpload = 0x00020002;
// Raise and lower both pick bit 11 with 0x0800 in the high half; only raise repeats it in the low
// half. Hold and run frames form the same pair on bit 15.
inline constexpr std::uint32_t kMc2RpsStopRaise = 0x08000800;
inline constexpr std::uint32_t kMc2RpsStopLower = 0x08000000;
inline constexpr std::uint32_t kMc2HoldFrames = 0x80008000;
inline constexpr std::uint32_t kMc2RunFrames = 0x80000000;
inline constexpr std::uint32_t kDebiConfigStartup = 0x03C60000;
// The read word differs from the write word only in bit 16. The low 16 bits are zero in both,
// which leaves them free for a register address.
inline constexpr std::uint32_t kDebiWrite16 = 0x40000;
inline constexpr std::uint32_t kDebiRead16 = 0x50000;
} // namespace bridge

namespace link {
inline constexpr std::uint32_t kControl = 0x12;
inline constexpr std::uint32_t kGate = 0x22;
// Sixteen bits wide: a parameter of 0x12345 arrives here as 0x2345.
inline constexpr std::uint32_t kLinkParam = 0x30;
inline constexpr std::uint32_t kEventRead = 0x40;
inline constexpr std::uint32_t kEventAdvance = 0x42;
inline constexpr std::uint32_t kAsyncStatus = 0x102;
inline constexpr std::uint32_t kCommand = 0x104;
inline constexpr std::uint32_t kToken = 0x106;
inline constexpr std::uint32_t kAsyncData = 0x10A;
inline constexpr std::uint32_t kDestination = 0x114;
inline constexpr std::uint32_t kLabelCode = 0x116;
inline constexpr std::uint32_t kLength = 0x118;
inline constexpr std::uint32_t kSource = 0x11C;
inline constexpr std::uint32_t kOffsetHigh = 0x120;   // page 1: transmit isochronous setting
inline constexpr std::uint32_t kOffsetMiddle = 0x122; // page 1: second transmit word
inline constexpr std::uint32_t kOffsetLow = 0x124;
inline constexpr std::uint32_t kOwnNode = 0x128;
// Bit 15 reads as set while the board holds the root and clear while the deck does, as the bus
// test checks.
inline constexpr std::uint32_t kPhyStatus = 0x12A;
inline constexpr std::uint32_t kPort1 = 0x12C;
inline constexpr std::uint32_t kPort2 = 0x12E;
inline constexpr std::uint32_t kHighestNode = 0x130;  // page 1: receive isochronous setting
inline constexpr std::uint32_t kAttachedNode = 0x132;
// Reads 1 with the receive path on and 8 with the transmit path on.
inline constexpr std::uint32_t kIsoEnable = 0x13C;    // page 1
// Offsets marked page 1 reach a different register while 1 is selected here. Put 0 back
// afterwards, or a later access to kHighestNode or kOffsetHigh lands on an isochronous setting.
inline constexpr std::uint32_t kPage = 0x13E;

inline constexpr std::uint16_t kGateGranted = 1u << 8;
inline constexpr std::uint16_t kStatusWordReady = 1u << 6;
inline constexpr std::uint16_t kStatusToken = 1u << 7;
inline constexpr std::uint16_t kStatusPhyDone = 1u << 8;
inline constexpr std::uint16_t kStatusPreparing = 1u << 15;
inline constexpr std::uint16_t kPortAttached = 1u << 8;
inline constexpr std::uint16_t kPortAssignment = 1u << 9;
inline constexpr std::uint16_t kRootHoldoff = 1u << 15;
inline constexpr std::uint16_t kIsoSettingOn = 0x403F;

// Command words.
inline constexpr std::uint16_t kCmdPhyAccess = 0x0100;
inline constexpr std::uint16_t kCmdLinkStart = 0x0200;
inline constexpr std::uint16_t kCmdEndReceive = 0x0400;
inline constexpr std::uint16_t kCmdBusReset = 0x1100;
// The low byte is zero, so adding a node number (0 to 63) never carries into the command: node 5
// gives 0x2105.
inline constexpr std::uint16_t kCmdForceRoot = 0x2100; // + node
inline constexpr std::uint16_t kCmdGapCount = 0x222C;
inline constexpr std::uint16_t kCmdQuadletWrite = 0x3000;
inline constexpr std::uint16_t kCmdBlockWrite = 0x3100;
inline constexpr std::uint16_t kCmdReadRequest = 0x3300;
inline constexpr std::uint16_t kCmdReceive = 0x5000;
inline constexpr std::uint16_t kCmdCancelTransmit = 0x6200;
inline constexpr std::uint16_t kCmdRearmIso = 0x6321;
inline constexpr std::uint16_t kCmdPhyWrite = 0x6400;
inline constexpr std::uint16_t kCmdFlushPhy = 0x6500;
} // namespace link

} // namespace kovadrv
