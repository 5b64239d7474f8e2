// What the NT and the 9x driver do alike as bindings of the shared driver
// core on our kernel services: the register window through the mapping the
// driver claimed, the first PCI function with given ids, and the wake of the
// threads waiting on a word of the DMA buffer. Configuration-space accesses
// and the clock stay each system's own.
#pragma once

#include <cstdint>
#include <memory>

#include "kovadrv/binding.h"
#include "kovakernel/machine.h"

namespace kovakernel {

class MachineBinding : public kovadrv::Binding {
protected:
    explicit MachineBinding(Machine& machine) : machine_(machine) {}

    // All ones while no window is mapped, as a bus read that nothing answers.
    std::uint32_t read_register(std::uint32_t offset) override;
    void write_register(std::uint32_t offset, std::uint32_t value) override;
    bool find_pci_device(std::uint16_t vendor, std::uint16_t device, kovadrv::PciLocation& where) override;
    void wake_waiters(std::uint32_t& word) override { machine_.wake_waiters(word); }

    Machine& machine_;
    std::unique_ptr<RegisterMapping> window_;
};

} // namespace kovakernel
