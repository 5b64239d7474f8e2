// The 9x driver as the service hosts it: the system messages of its loading
// and of each process, Win32 device-control calls on the caller's own
// buffers, the configuration manager's calls on the board's device node, and
// the register-based API.
#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>

#include "abandoned.h"
#include "driver_host.h"
#include "kovadrv/kovaioctl.h"
#include "kovavxd/vxd_driver.h"
#include "platform/device_wire.h"

namespace kovasvc {

namespace {

class VxdHost final : public DriverHost {
public:
    explicit VxdHost(kovakernel::Machine& machine) : machine_(machine), driver_(machine) {}

    void load()
    {
        std::lock_guard lock(configuration_);
        driver_.sys_dynamic_device_init();
        if (driver_.pnp_new_devnode(kovavxd::DLVXD_LOAD_DRIVER) != kovavxd::CR_SUCCESS)
            return;
        if (driver_.config_handler(kovavxd::CONFIG_START, 0) != kovavxd::CR_SUCCESS)
            machine_.log().print("kovakrnl.vxd: the board's device node did not start");
    }

    // User mode opens the driver's device name with ".vxd", in any case.
    std::string device_name() const override { return "\\\\.\\" + socket_name(); }
    std::string socket_name() const override
    {
        std::string name = kovavxd::VxdDriver::kDeviceName;
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name + ".vxd";
    }

    std::uint32_t open(kovakernel::CallerProcess& caller) override
    {
        driver_.process_started();
        machine_.shell().run_appy_calls();
        kovavxd::DIOCParameters p;
        p.code = kovavxd::DIOC_OPEN;
        return driver_.w32_device_io_control(caller, p);
    }

    ControlAnswer control(kovakernel::CallerProcess& caller, const ControlCall& call) override
    {
        // The driver works on the caller's own buffers; only their first bytes
        // travel, which is all that any code reads or writes.
        std::array<std::uint8_t, kova::device::kMaxControlBytes> input{}, output{};
        std::copy_n(call.input.begin(), std::min(call.input.size(), input.size()), input.begin());
        std::copy_n(call.output.begin(), std::min(call.output.size(), output.size()), output.begin());
        // A byte count is at most 40; this one says that none was written.
        constexpr std::uint32_t kUnwritten = 0xFFFFFFFFu;
        std::uint32_t count = kUnwritten;

        kovavxd::DIOCParameters p;
        p.code = call.code;
        p.input = call.has_input ? input.data() : nullptr;
        p.input_size = call.input_length;
        p.output = call.has_output ? output.data() : nullptr;
        p.output_size = call.output_length;
        p.bytes_returned = call.has_byte_count ? &count : nullptr;
        const std::uint32_t error = driver_.w32_device_io_control(caller, p);

        ControlAnswer answer;
        answer.status = error;
        answer.succeeded = error == 0;
        answer.byte_count_written = count != kUnwritten;
        answer.byte_count = answer.byte_count_written ? count : 0;
        if (call.has_output)
            answer.output.assign(output.begin(),
                                 output.begin() + std::min<std::size_t>(call.output_length, output.size()));
        answer.view = caller.take_change();
        return answer;
    }

    void close(kovakernel::CallerProcess& caller) override
    {
        kovavxd::DIOCParameters p;
        p.code = kovavxd::DIOC_CLOSEHANDLE;
        driver_.w32_device_io_control(caller, p);
    }

    void abandoned(kovakernel::CallerProcess& caller, unsigned mappings) override
    {
        // The mapping count is the driver's alone: count down what the
        // process held, as its unmapping would have.
        kovavxd::DIOCParameters p;
        p.code = IOCTL_KOVA_UNMAP_BUFFER;
        for (unsigned i = 0; i < mappings; ++i)
            driver_.w32_device_io_control(caller, p);
        caller.take_change();
        LowerAbandonedWords(machine_, "kovakrnl.vxd");
    }

    std::uint32_t configure(std::uint32_t function, std::uint32_t subfunction) override
    {
        std::lock_guard lock(configuration_);
        if (!driver_.config_handler_registered())
            return kova::device::kNoConfigurationHandler;
        return driver_.config_handler(function, subfunction);
    }

    bool call_api(ApiCall& call) override
    {
        kovavxd::ClientRegisters r;
        r.ax = call.ax;
        r.bx = call.bx;
        r.cx = call.cx;
        r.dx = call.dx;
        r.buffer = call.buffer.empty() ? nullptr : call.buffer.data();
        r.buffer_size = static_cast<std::uint32_t>(call.buffer.size());
        driver_.api_entry(r);
        call.ax = r.ax;
        call.dx = r.dx;
        call.carry = r.carry;
        return true;
    }

    void unload() override
    {
        std::lock_guard lock(configuration_);
        driver_.device_reboot_notify();
        driver_.sys_dynamic_device_exit();
    }

private:
    kovakernel::Machine& machine_;
    kovavxd::VxdDriver driver_;
    // The configuration manager makes one call on a device node at a time.
    std::mutex configuration_;
};

} // namespace

std::unique_ptr<DriverHost> LoadVxdDriver(kovakernel::Machine& machine, std::string*)
{
    auto host = std::make_unique<VxdHost>(machine);
    host->load();
    return host;
}

} // namespace kovasvc
