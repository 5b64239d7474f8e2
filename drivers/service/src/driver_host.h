// The system's side of a loaded driver binding, as the service plays it: the
// calls a process's open, control requests and close make, the configuration
// manager's calls, the 9x driver's register API, and unloading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kovakernel/caller.h"
#include "kovakernel/machine.h"

namespace kovasvc {

struct ControlCall {
    std::uint32_t code = 0;
    std::uint32_t input_length = 0;
    std::uint32_t output_length = 0;
    bool has_input = false;
    bool has_output = false;
    bool has_byte_count = false;
    std::vector<std::uint8_t> input;  // its first bytes
    std::vector<std::uint8_t> output; // the caller's output buffer as it was, its first bytes
};

struct ControlAnswer {
    std::uint32_t status = 0; // the driver's own code
    bool succeeded = false;
    bool byte_count_written = false;
    std::uint32_t byte_count = 0;
    // The caller's output buffer from its start to the last byte the driver
    // may have written, as it is now.
    std::vector<std::uint8_t> output;
    kovakernel::ViewChange view;
};

struct ApiCall {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
    bool carry = false;
    std::vector<std::uint8_t> buffer;
};

class DriverHost {
public:
    virtual ~DriverHost() = default;

    // The device name that user mode opens, and its socket's name.
    virtual std::string device_name() const = 0;
    virtual std::string socket_name() const = 0;

    // A process opens the device: 0, or the error the open fails with.
    virtual std::uint32_t open(kovakernel::CallerProcess& caller) = 0;
    virtual ControlAnswer control(kovakernel::CallerProcess& caller, const ControlCall& call) = 0;
    // The process's handle is closed.
    virtual void close(kovakernel::CallerProcess& caller) = 0;
    // The process went away still holding `mappings` buffer mappings (it
    // neither unmapped nor, maybe, lowered what it had raised).
    virtual void abandoned(kovakernel::CallerProcess& caller, unsigned mappings) = 0;

    // The configuration manager's call; kNoConfigurationHandler when the
    // driver has none.
    virtual std::uint32_t configure(std::uint32_t function, std::uint32_t subfunction) = 0;
    // False when the driver has no such API.
    virtual bool call_api(ApiCall& call) = 0;

    // Unloads the driver; nothing of it runs afterwards.
    virtual void unload() = 0;
};

// Loads a binding on the machine; null, with the reason, when it does not load.
std::unique_ptr<DriverHost> LoadNtDriver(kovakernel::Machine& machine, std::string* error);
std::unique_ptr<DriverHost> LoadVxdDriver(kovakernel::Machine& machine, std::string* error);

} // namespace kovasvc
