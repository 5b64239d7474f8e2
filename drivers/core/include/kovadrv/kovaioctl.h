// The board driver's control interface, shared by both driver bindings and the
// device library: the control codes of device type 0x1D and the reply of
// IOCTL_KOVA_MAP_BUFFER. Every value crossing the interface is a 32-bit
// little-endian word.
#pragma once

#include <cstddef>
#include <cstdint>

// code = 0x1D0000 | (function << 2): device type 0x1D, any access, buffered.
constexpr std::uint32_t KovaControlCode(std::uint32_t function) { return 0x1D0000u | (function << 2); }

inline constexpr std::uint32_t IOCTL_KOVA_MAP_REGISTERS = KovaControlCode(0x800);      // 0x1D2000
inline constexpr std::uint32_t IOCTL_KOVA_UNMAP_REGISTERS = KovaControlCode(0x801);    // 0x1D2004
inline constexpr std::uint32_t IOCTL_KOVA_MAP_BUFFER = KovaControlCode(0x802);         // 0x1D2008
inline constexpr std::uint32_t IOCTL_KOVA_UNMAP_BUFFER = KovaControlCode(0x803);       // 0x1D200C
inline constexpr std::uint32_t IOCTL_KOVA_ENABLE_IRQ = KovaControlCode(0x804);         // 0x1D2010
inline constexpr std::uint32_t IOCTL_KOVA_DISABLE_IRQ = KovaControlCode(0x805);        // 0x1D2014
inline constexpr std::uint32_t IOCTL_KOVA_RX_ON = KovaControlCode(0x806);              // 0x1D2018
inline constexpr std::uint32_t IOCTL_KOVA_RX_OFF = KovaControlCode(0x807);             // 0x1D201C
inline constexpr std::uint32_t IOCTL_KOVA_TX_ON = KovaControlCode(0x808);              // 0x1D2020
inline constexpr std::uint32_t IOCTL_KOVA_TX_OFF = KovaControlCode(0x809);             // 0x1D2024
inline constexpr std::uint32_t IOCTL_KOVA_PHYS_ADDR_OLD = KovaControlCode(0x80A);      // 0x1D2028
inline constexpr std::uint32_t IOCTL_KOVA_SET_CHANNEL = KovaControlCode(0x80B);        // 0x1D202C
inline constexpr std::uint32_t IOCTL_KOVA_START = KovaControlCode(0x80C);              // 0x1D2030
inline constexpr std::uint32_t IOCTL_KOVA_STOP = KovaControlCode(0x80D);               // 0x1D2034
inline constexpr std::uint32_t IOCTL_KOVA_RESET_STATUS_PTR = KovaControlCode(0x80E);   // 0x1D2038
inline constexpr std::uint32_t IOCTL_KOVA_T1_MODIFY_ON = KovaControlCode(0x80F);       // 0x1D203C
inline constexpr std::uint32_t IOCTL_KOVA_T1_MODIFY_OFF = KovaControlCode(0x810);      // 0x1D2040
inline constexpr std::uint32_t IOCTL_KOVA_NOP = KovaControlCode(0x811);                // 0x1D2044
inline constexpr std::uint32_t IOCTL_KOVA_SET_LINK_PARAM = KovaControlCode(0x812);     // 0x1D2048
inline constexpr std::uint32_t IOCTL_KOVA_QUERY_ADAPTER = KovaControlCode(0x813);      // 0x1D204C
inline constexpr std::uint32_t IOCTL_KOVA_SET_VIDEO_STANDARD = KovaControlCode(0x815); // 0x1D2054
inline constexpr std::uint32_t IOCTL_KOVA_SET_AUDIO_FLAG = KovaControlCode(0x816);     // 0x1D2058
inline constexpr std::uint32_t IOCTL_KOVA_SET_LATENCY_TIMER = KovaControlCode(0x817);  // 0x1D205C
inline constexpr std::uint32_t IOCTL_KOVA_GET_VERSION = KovaControlCode(0x824);        // 0x1D2090
inline constexpr std::uint32_t IOCTL_KOVA_PHYS_ADDR = KovaControlCode(0x988);          // 0x1D2620

// What IOCTL_KOVA_GET_VERSION answers; the device library keeps the device
// open only for this value.
inline constexpr std::uint32_t KOVA_INTERFACE_VERSION = 4;

// IOCTL_KOVA_SET_VIDEO_STANDARD values.
inline constexpr std::uint32_t KOVA_STANDARD_NTSC = 1;
inline constexpr std::uint32_t KOVA_STANDARD_PAL = 2;

// The graphics adapter that IOCTL_KOVA_QUERY_ADAPTER looks for on the PCI bus.
inline constexpr std::uint16_t KOVA_QUERY_ADAPTER_VENDOR = 0x102B;
inline constexpr std::uint16_t KOVA_QUERY_ADAPTER_DEVICE = 0x0521;

// Reply of IOCTL_KOVA_MAP_BUFFER, ten words. The physical words are the bus
// addresses the bridge uses. The caller words are not addresses the driver
// can know in this system: the driver answers 0 and the client side writes
// its own mapping's addresses after it has mapped the buffer.
struct KovaBufferMap {
    std::uint32_t basePhysical;     // buffer base
    std::uint32_t baseHigh;         // 0
    std::uint32_t baseCaller;
    std::uint32_t programPhysical;  // base + 0x4000
    std::uint32_t programHigh;      // 0
    std::uint32_t programCaller;
    std::uint32_t ringPhysical;     // base + 0x14000
    std::uint32_t ringHigh;         // 0
    std::uint32_t ringCaller;
    std::uint32_t numFrames;        // frame slots in the ring
};

static_assert(sizeof(KovaBufferMap) == 40);
static_assert(offsetof(KovaBufferMap, baseCaller) == 8);
static_assert(offsetof(KovaBufferMap, programPhysical) == 12);
static_assert(offsetof(KovaBufferMap, programCaller) == 20);
static_assert(offsetof(KovaBufferMap, ringPhysical) == 24);
static_assert(offsetof(KovaBufferMap, ringCaller) == 32);
static_assert(offsetof(KovaBufferMap, numFrames) == 36);
