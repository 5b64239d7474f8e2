// PCI identities of the board and of the machine's devices that the drivers
// look for. The subsystem pair is the board's hardware-match setting: the
// drivers take a 0x1131/0x7146 bridge for this board only when its subsystem
// ids are these.
#pragma once

#include <cstdint>

namespace sim {

inline constexpr std::uint16_t kBridgeVendorId = 0x1131;
inline constexpr std::uint16_t kBridgeDeviceId = 0x7146;
inline constexpr std::uint16_t kBoardSubsystemVendorId = 0x4B56;
inline constexpr std::uint16_t kBoardSubsystemId = 0x0D01;

// The host bridge whose timing byte the drivers may modify while asked to.
inline constexpr std::uint16_t kHostBridgeVendorId = 0x8086;
inline constexpr std::uint16_t kHostBridgeDeviceId = 0x122D;
inline constexpr std::uint8_t kHostBridgeTimingOffset = 0x50;

// The graphics adapter that IOCTL_KOVA_QUERY_ADAPTER asks about.
inline constexpr std::uint16_t kGraphicsVendorId = 0x102B;
inline constexpr std::uint16_t kGraphicsDeviceId = 0x0521;

} // namespace sim
