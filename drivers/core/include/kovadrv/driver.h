// The board driver's shared core: one driver context per board, the effects
// of the control codes, and the interrupt routine (frame ring, link events,
// device discovery, AV/C mailbox, DV frame metadata). Both bindings drive it
// the same way; what differs between them reaches it through Binding.
//
// A binding brings the board up in this order: construct the driver (the
// driver fields are reset, NTSC geometry), set_video_standard() from its
// registry value, allocate the DMA buffer of KovaBufferSize(n) bytes with
// n = KovaBoundNumFrames(registry value, 32 when absent) and hand it over with
// set_buffer(), write_startup_registers(), and attach_blocks() (NT: at the
// end of driver entry; 9x: at each IOCTL_KOVA_MAP_BUFFER, detach_blocks() when
// the last mapping goes).
//
// Control codes: the binding checks the buffer lengths and reports its own
// status codes; the functions below perform the effects.
//
// Locking: the core takes no lock. The interrupt routine and every other call
// must be serialised by the binding (the service runs them all under its
// interrupt lock). The status block words shared with the device library are
// accessed as atomics, so the device library needs no lock of the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "kovadrv/binding.h"
#include "kovadrv/kovabuffer.h"
#include "kovadrv/kovaioctl.h"

namespace kovadrv {

// The DMA buffer as the driver sees it: the kernel-side mapping and the bus
// address at which the bridge sees its first byte.
struct DmaBufferView {
    std::uint8_t* base = nullptr;
    std::size_t size = 0;
    std::uint32_t physical = 0;
};

class DriverContext;

class KovaDriver {
public:
    // board: the bridge's PCI function (its latency timer is written there).
    KovaDriver(Binding& binding, const PciLocation& board);
    ~KovaDriver();
    KovaDriver(const KovaDriver&) = delete;
    KovaDriver& operator=(const KovaDriver&) = delete;

    // ---- board start --------------------------------------------------------
    // The driver reset of the bus and transaction state (and, with the block
    // pointers attached, of the status fields it owns). Construction and the
    // first start() after load or after every start was stopped run it too.
    void reset();
    // The bridge's start-up register table (MC1, DEBI_PAGE, DEBI_CONFIG, MC2).
    void write_startup_registers();
    // The zero-filled buffer of at least KovaBufferSize(num_frames) bytes;
    // num_frames is bounded to 2..55 again here.
    void set_buffer(const DmaBufferView& buffer, std::uint32_t num_frames);
    bool has_buffer() const;
    // While the block pointers are attached the interrupt routine and the reset
    // work on the buffer; without them the routine stops after counting the
    // connection wait. Attaching also moves the event read position to the
    // start of the event ring.
    void attach_blocks();
    void detach_blocks();
    bool blocks_attached() const;

    // ---- control-code effects ------------------------------------------------
    // IOCTL_KOVA_MAP_BUFFER: fills the physical words and NumFrames (caller
    // words 0); the first call after load clears status +32, +236 and +248.
    // False, with nothing done, when there is no buffer.
    bool map_buffer(KovaBufferMap& map);
    void enable_irq();                              // IOCTL_KOVA_ENABLE_IRQ
    void disable_irq();                             // IOCTL_KOVA_DISABLE_IRQ
    void rx_on();                                   // IOCTL_KOVA_RX_ON
    void rx_off();                                  // IOCTL_KOVA_RX_OFF
    void tx_on();                                   // IOCTL_KOVA_TX_ON
    void tx_off();                                  // IOCTL_KOVA_TX_OFF
    void set_channel(std::uint32_t value);          // IOCTL_KOVA_SET_CHANNEL: 1 port 1, else port 2
    void start();                                   // IOCTL_KOVA_START
    void stop();                                    // IOCTL_KOVA_STOP
    void reset_status_ptr();                        // IOCTL_KOVA_RESET_STATUS_PTR
    void t1_modify_on();                            // IOCTL_KOVA_T1_MODIFY_ON
    void t1_modify_off();                           // IOCTL_KOVA_T1_MODIFY_OFF
    void set_link_param(std::uint32_t value);       // IOCTL_KOVA_SET_LINK_PARAM
    bool set_video_standard(std::uint32_t value);   // 1 NTSC, 2 PAL; false for others, nothing changed
    void set_audio_flag(std::uint32_t value);       // IOCTL_KOVA_SET_AUDIO_FLAG: bit 0
    void set_latency_timer(std::uint32_t value);    // IOCTL_KOVA_SET_LATENCY_TIMER: low byte

    // ---- interrupt -----------------------------------------------------------
    // The whole routine: false (unclaimed) when the bridge's ISR bit 27 is
    // clear; otherwise acknowledges it, runs the body and returns true.
    bool interrupt();
    // The routine after the ownership test and acknowledge, for a binding whose
    // handler has done those itself (9x).
    void interrupt_body();

    // ---- state the bindings and tests look at ---------------------------------
    std::uint32_t video_standard() const; // 1 NTSC, 2 PAL
    std::uint32_t frame_size() const;
    std::uint32_t num_frames() const;
    std::uint32_t start_count() const;
    std::uint8_t target_node() const;     // 63: no AV/C device
    std::uint32_t dropped_events() const; // link events lost to a full event queue
    bool receive_on() const;
    bool transmit_on() const;

private:
    std::unique_ptr<DriverContext> ctx_;
};

} // namespace kovadrv
