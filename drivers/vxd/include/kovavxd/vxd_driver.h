// KOVAKRNL, the board's Windows 9x virtual device driver, on our kernel
// services. The system drives it through its control procedure (system
// messages), the configuration manager's calls on the board's device node
// (start, stop, remove), Win32 device-control calls, and a register-based API
// for 16-bit callers that nothing in the system uses.
//
// Linear addresses this driver gives out (the register window's, the DMA
// buffer's) are valid in every process.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "kovadrv/driver.h"
#include "kovakernel/caller.h"
#include "kovakernel/machine_binding.h"

namespace kovavxd {

// Configuration manager results.
using CONFIGRET = std::uint32_t;
inline constexpr CONFIGRET CR_SUCCESS = 0;
inline constexpr CONFIGRET CR_DEFAULT = 1;
inline constexpr CONFIGRET CR_FAILURE = 0x13;

// Configuration functions.
inline constexpr std::uint32_t CONFIG_FILTER = 0;
inline constexpr std::uint32_t CONFIG_START = 1;
inline constexpr std::uint32_t CONFIG_STOP = 2;
inline constexpr std::uint32_t CONFIG_REMOVE = 4;

// Load types of a new device node.
inline constexpr std::uint32_t DLVXD_LOAD_DEVLOADER = 1;
inline constexpr std::uint32_t DLVXD_LOAD_DRIVER = 2;

// Win32 device-control codes that open and close the device.
inline constexpr std::uint32_t DIOC_OPEN = 0;
inline constexpr std::uint32_t DIOC_CLOSEHANDLE = 0xFFFFFFFFu;

// Errors the driver returns to Win32.
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_INVALID_ADDRESS = 487;

// One Win32 device-control call. Missing buffers are null.
struct DIOCParameters {
    std::uint32_t code = 0;
    const std::uint8_t* input = nullptr;
    std::uint32_t input_size = 0;
    std::uint8_t* output = nullptr;
    std::uint32_t output_size = 0;
    std::uint32_t* bytes_returned = nullptr;
};

// The registers of a 16-bit caller of the API entry, and its ES:DI buffer.
struct ClientRegisters {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    bool carry = false;
    std::uint8_t* buffer = nullptr;
    std::uint32_t buffer_size = 0;
};

class VxdDriver final : private kovakernel::MachineBinding {
public:
    static constexpr const char* kDeviceName = "KOVAKRNL";
    static constexpr std::uint16_t kVersion = 0x0200;

    explicit VxdDriver(kovakernel::Machine& machine) : MachineBinding(machine) {}
    ~VxdDriver() override;

    // ---- control procedure, by system message ---------------------------------
    void sys_dynamic_device_init();                   // 0x1B
    void sys_dynamic_device_exit();                   // 0x1C
    CONFIGRET pnp_new_devnode(std::uint32_t load_type); // 0x22
    void device_reboot_notify();                      // 0x17
    void process_started();                           // 0x15 Begin_PM_App, 0x33 Create_Process
    std::uint32_t w32_device_io_control(kovakernel::CallerProcess& caller, const DIOCParameters& p); // 0x23

    // ---- configuration handler (registered at the new device node) -------------
    bool config_handler_registered() const { return handler_registered_; }
    CONFIGRET config_handler(std::uint32_t function, std::uint32_t subfunction);

    // ---- API entry for virtual-8086 and protected-mode callers ------------------
    void api_entry(ClientRegisters& regs);

    // ---- what the system and tests look at --------------------------------------
    kovadrv::KovaDriver* core() { return core_.get(); }
    std::uint32_t start_count() const { return start_count_; }
    std::uint32_t buffer_size() const { return buffer_size_; }
    std::uint32_t buffer_linear() const { return buffer_linear_; }
    std::uint32_t window_linear() const { return window_linear_; }
    std::uint64_t interrupts() const { return interrupt_count_; }

private:
    CONFIGRET start_board();
    void stop_board();
    void allocate_buffer();
    void show_no_memory_message();
    kovakernel::InterruptResult hardware_interrupt();
    std::uint32_t control(kovakernel::CallerProcess& caller, const DIOCParameters& p);
    std::optional<kovakernel::PageSpace::Block> allocate_contiguous(std::uint32_t pages);
    std::uint32_t physical_of(std::uint32_t linear) const;

    // kovadrv::Binding, beside what MachineBinding gives
    kovadrv::BindingKind kind() const override { return kovadrv::BindingKind::Win9x; }
    bool read_pci_config(const kovadrv::PciLocation& where, unsigned offset, unsigned size,
                         std::uint32_t& value) override;
    bool write_pci_config(const kovadrv::PciLocation& where, unsigned offset, unsigned size,
                          std::uint32_t value) override;
    std::uint64_t system_time() override { return machine_.system_time_ms(); }

    bool handler_registered_ = false;
    std::atomic<std::uint32_t> start_count_{0};
    bool board_started_ = false;
    bool message_pending_ = true;
    kovadrv::PciLocation board_{};
    std::uint32_t window_linear_ = 0;
    const sim::DmaBuffer* buffer_ = nullptr;
    std::uint32_t buffer_linear_ = 0;
    std::uint32_t buffer_size_ = 0;
    std::uint32_t map_count_ = 0;
    std::atomic<bool> reflecting_{false}; // board interrupts go to the system virtual machine
    std::atomic<std::uint64_t> interrupt_count_{0};
    std::unique_ptr<kovadrv::KovaDriver> core_;
};

} // namespace kovavxd
