// The NT driver as the service hosts it: loaded at start, device-control
// requests as IRPs with one system buffer, no configuration manager.
#include <algorithm>
#include <cstdio>

#include "abandoned.h"
#include "driver_host.h"
#include "kovant/nt_driver.h"
#include "platform/device_wire.h"

namespace kovasvc {

namespace {

std::string hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

class NtHost final : public DriverHost {
public:
    NtHost(kovakernel::Machine& machine, std::unique_ptr<kovant::NtDriver> driver)
        : machine_(machine), driver_(std::move(driver))
    {
    }

    // User mode opens the symbolic link's name.
    std::string device_name() const override { return "\\\\.\\" + socket_name(); }
    std::string socket_name() const override
    {
        const std::string link = kovant::NtDriver::kSymbolicLink;
        return link.substr(link.rfind('\\') + 1);
    }

    std::uint32_t open(kovakernel::CallerProcess&) override { return driver_->Create(); }

    ControlAnswer control(kovakernel::CallerProcess& caller, const ControlCall& call) override
    {
        kovant::Irp irp;
        irp.code = call.code;
        // A buffer the caller did not pass has no length: the I/O manager
        // would not hand the driver one.
        irp.input_length = call.has_input ? call.input_length : 0;
        irp.output_length = call.has_output ? call.output_length : 0;
        std::copy_n(call.input.begin(), std::min<std::size_t>(call.input.size(), irp.system_buffer.size()),
                    irp.system_buffer.begin());
        driver_->DeviceControl(caller, irp);

        ControlAnswer answer;
        answer.status = irp.status;
        answer.succeeded = kovant::NT_SUCCESS(irp.status);
        answer.byte_count_written = true;
        answer.byte_count = irp.information;
        answer.output.assign(irp.system_buffer.begin(), irp.system_buffer.begin() + irp.information);
        answer.view = caller.take_change();
        return answer;
    }

    void close(kovakernel::CallerProcess&) override { driver_->Close(); }

    void abandoned(kovakernel::CallerProcess&, unsigned) override
    {
        // The process's views went with it; the driver keeps nothing per process.
        LowerAbandonedWords(machine_, "kovakrnl");
    }

    std::uint32_t configure(std::uint32_t, std::uint32_t) override { return kova::device::kNoConfigurationHandler; }
    bool call_api(ApiCall&) override { return false; }

    void unload() override { driver_.reset(); }

private:
    kovakernel::Machine& machine_;
    std::unique_ptr<kovant::NtDriver> driver_;
};

} // namespace

std::unique_ptr<DriverHost> LoadNtDriver(kovakernel::Machine& machine, std::string* error)
{
    std::unique_ptr<kovant::NtDriver> driver;
    const kovant::NTSTATUS status = kovant::NtDriver::DriverEntry(machine, driver);
    if (!kovant::NT_SUCCESS(status)) {
        if (error)
            *error = "the driver entry failed with status " + hex(status);
        return nullptr;
    }
    return std::make_unique<NtHost>(machine, std::move(driver));
}

} // namespace kovasvc
