// kovakrnl, the board's NT/2000 kernel driver, on our kernel services: it
// finds the board on the PCI bus at load, claims its register window and
// interrupt (the Windows 2000 way: from the resources the HAL assigned),
// allocates the DMA buffer, and serves the control codes for any number of
// open handles. Every control request completes at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "kovadrv/driver.h"
#include "kovakernel/caller.h"
#include "kovakernel/machine_binding.h"

namespace kovant {

using NTSTATUS = std::uint32_t;
inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_UNSUCCESSFUL = 0xC0000001;
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = 0xC000000D;
inline constexpr NTSTATUS STATUS_NO_SUCH_DEVICE = 0xC000000E;
inline constexpr NTSTATUS STATUS_NOT_MAPPED_VIEW = 0xC0000019;
inline constexpr NTSTATUS STATUS_INSUFFICIENT_RESOURCES = 0xC000009A;
inline constexpr NTSTATUS STATUS_INVALID_BUFFER_SIZE = 0xC0000206;
constexpr bool NT_SUCCESS(NTSTATUS status) { return (status & 0x80000000u) == 0; }

// A device-control request with buffered transfer. The system buffer holds
// the input on the way in and the output on the way back; no code moves more
// than its first 64 bytes.
struct Irp {
    static constexpr std::uint32_t kSystemBufferSize = 64;

    std::uint32_t code = 0;
    std::uint32_t input_length = 0;
    std::uint32_t output_length = 0;
    std::array<std::uint8_t, kSystemBufferSize> system_buffer{};
    std::uint32_t information = 0; // bytes of output
    NTSTATUS status = STATUS_SUCCESS;
};

class NtDriver final : private kovakernel::MachineBinding {
public:
    static constexpr const char* kSymbolicLink = "\\DosDevices\\kovakrnl";

    // The driver entry: the loaded driver, or the status that kept it from
    // loading (the reason also goes to the debug log).
    static NTSTATUS DriverEntry(kovakernel::Machine& machine, std::unique_ptr<NtDriver>& driver);
    // Unload.
    ~NtDriver() override;

    // Create, close and cleanup complete at once with success and no data.
    NTSTATUS Create() { return STATUS_SUCCESS; }
    NTSTATUS Close() { return STATUS_SUCCESS; }

    // The device-control dispatch; the caller is the process the request
    // comes from.
    void DeviceControl(kovakernel::CallerProcess& caller, Irp& irp);

    kovadrv::KovaDriver& core() { return *core_; }

private:
    explicit NtDriver(kovakernel::Machine& machine) : MachineBinding(machine) {}

    NTSTATUS find_board();
    void enable_decoding();
    NTSTATUS claim_resources();
    bool range_translates(std::uint32_t start, std::uint32_t length) const;
    NTSTATUS dispatch(kovakernel::CallerProcess& caller, Irp& irp);

    // kovadrv::Binding, beside what MachineBinding gives
    kovadrv::BindingKind kind() const override { return kovadrv::BindingKind::Nt; }
    bool read_pci_config(const kovadrv::PciLocation& where, unsigned offset, unsigned size,
                         std::uint32_t& value) override;
    bool write_pci_config(const kovadrv::PciLocation& where, unsigned offset, unsigned size,
                          std::uint32_t value) override;
    std::uint64_t system_time() override { return machine_.system_time_100ns(); }

    kovadrv::PciLocation board_{};
    std::uint32_t window_physical_ = 0;
    const sim::DmaBuffer* buffer_ = nullptr;
    std::unique_ptr<kovadrv::KovaDriver> core_;
    bool loaded_ = false; // the entry succeeded
};

} // namespace kovant
