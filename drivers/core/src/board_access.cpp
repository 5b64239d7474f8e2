// The bridge registers the driver touches and the link chip behind the
// bridge's DEBI unit, one 16-bit register per transfer.
#include "context.h"
#include "registers.h"

namespace kovadrv {

namespace {

constexpr int kPsrSettleReads = 5;
constexpr int kPsrBusyPolls = 100;
constexpr int kRpsStopPolls = 6000;
// The chip grants its access gate within a few register reads; a gate that
// never comes must not hang the interrupt routine, so the wait gives up here
// and the driver goes on as if it had been granted.
constexpr int kGatePolls = 10000;

constexpr std::uint16_t kHostBridgeVendor = 0x8086;
constexpr std::uint16_t kHostBridgeDevice = 0x122D;
constexpr unsigned kHostBridgeTiming = 0x50;

} // namespace

namespace {

bool debi_transfer(DriverContext& c)
{
    c.set_reg(bridge::MC2, bridge::kMc2DebiUpload);
    for (int i = 0; i < kPsrSettleReads; ++i)
        c.reg(bridge::PSR);
    for (int i = 0; i < kPsrBusyPolls; ++i)
        if (!(c.reg(bridge::PSR) & bridge::kPsrDebiBusy))
            return true;
    return false;
}

} // namespace

bool DriverContext::link_write(std::uint32_t address, std::uint16_t value)
{
    set_reg(bridge::DEBI_AD, value);
    set_reg(bridge::DEBI_COMMAND, address + bridge::kDebiWrite16);
    return debi_transfer(*this);
}

bool DriverContext::link_read(std::uint32_t address, std::uint16_t& value)
{
    set_reg(bridge::DEBI_COMMAND, address + bridge::kDebiRead16);
    if (!debi_transfer(*this))
        return false;
    value = static_cast<std::uint16_t>(reg(bridge::DEBI_AD));
    return true;
}

std::uint16_t DriverContext::link_value(std::uint32_t address)
{
    std::uint16_t value = 0;
    link_read(address, value);
    return value;
}

void DriverContext::take_gate()
{
    link_write(link::kGate, 0);
    for (int i = 0; i < kGatePolls; ++i)
        if (link_value(link::kGate) & link::kGateGranted)
            return;
}

void DriverContext::give_gate() { link_write(link::kGate, 1); }

bool DriverContext::stop_rps()
{
    set_reg(bridge::MC2, bridge::kMc2RpsStopRaise);
    for (int i = 0; i < kRpsStopPolls; ++i)
        if (!(reg(bridge::MC1) & bridge::kMc1RpsRunning))
            return true;
    return false;
}

void DriverContext::start_rps() { set_reg(bridge::MC1, bridge::kMc1StartRps); }

void DriverContext::prepare_debi()
{
    set_reg(bridge::MC2, bridge::kMc2DebiUpload);
    std::uint32_t config = reg(bridge::DEBI_CONFIG);
    config &= ~((1u << 23) | (1u << 24));
    config |= (1u << 18) | (1u << 19) | (1u << 22) | (1u << 25);
    set_reg(bridge::DEBI_CONFIG, config);
}

void DriverContext::receive_path(bool on)
{
    link_write(link::kPage, 1);
    link_write(link::kHighestNode, on ? link::kIsoSettingOn : 0);
    link_write(link::kIsoEnable, on ? 1 : 0);
    link_write(link::kPage, 0);
    rx_on = on;
}

void DriverContext::transmit_path(bool on)
{
    link_write(link::kPage, 1);
    link_write(link::kOffsetHigh, on ? link::kIsoSettingOn : 0);
    if (on)
        link_write(link::kOffsetMiddle, 0);
    link_write(link::kIsoEnable, on ? 8 : 0);
    link_write(link::kPage, 0);
    tx_on = on;
}

void DriverContext::acknowledge_irq() { set_reg(bridge::ISR, bridge::kBoardInterrupt); }

void DriverContext::enable_irq()
{
    acknowledge_irq();
    set_reg(bridge::IER, bridge::kBoardInterrupt);
}

void DriverContext::disable_irq()
{
    set_reg(bridge::IER, 0);
    acknowledge_irq();
}

// The host bridge's timing byte, bit 0 set while anyone asks for it. Both
// bindings set the bit; an absent bridge or a failed access leaves nothing
// modified.
void DriverContext::t1_modify(bool on)
{
    if (on) {
        if (t1_count++ != 0)
            return;
        PciLocation where;
        std::uint32_t value = 0;
        if (!binding.find_pci_device(kHostBridgeVendor, kHostBridgeDevice, where) ||
            !binding.read_pci_config(where, kHostBridgeTiming, 1, value) ||
            !binding.write_pci_config(where, kHostBridgeTiming, 1, (value | 1) & 0xFF))
            return;
        t1_bridge = where;
        t1_saved = static_cast<std::uint8_t>(value);
        t1_modified = true;
        return;
    }
    if (t1_count == 0 || --t1_count != 0)
        return;
    if (t1_modified)
        binding.write_pci_config(t1_bridge, kHostBridgeTiming, 1, t1_saved);
    t1_modified = false;
}

} // namespace kovadrv
