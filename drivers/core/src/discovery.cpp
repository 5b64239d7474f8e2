// Device discovery after a bus reset: one configuration-ROM read per
// interrupt, node by node, until a node shows the bus information block of the
// board's kind of device.
#include "context.h"

namespace kovadrv {

namespace {

constexpr std::uint32_t kRomHeader = 0xF0000400;      // 0xFFFF F000 0400
constexpr std::uint32_t kRomBusName = 0xF0000404;
constexpr std::uint32_t kRomVendorChip = 0xF000040C;
constexpr std::uint32_t kRomModel = 0xF0000410;
constexpr std::uint32_t kBusName1394 = 0x31333934;    // "1394"
// The device-match value: the node vendor id and chip id high byte that the
// board's DV devices carry in their bus information block.
constexpr std::uint32_t kDeviceMatch = 0x4B4F5641;
constexpr std::uint32_t kDiscoveryRetries = 10;

enum Step { kHeader = 1, kVendor = 2, kModel = 3, kBusName = 4, kBegin = 5 };

bool known_model(std::uint32_t code) { return code == 1 || code == 2 || code == 5 || code == 6; }

} // namespace

void DriverContext::discovery_tick()
{
    if (!discovery) {
        if (discovery_start == 0 || --discovery_start != 0)
            return;
        discovery = true;
        discovery_step = kBegin;
    }
    auto finish = [this](std::uint32_t device_status) {
        discovery = false;
        put(status().deviceStatus, device_status);
    };
    auto next_node = [this] {
        ++node_index;
        discovery_step = kHeader;
    };

    if (discovery_step == kBegin) {
        node_index = 0;
        discovery_retries = kDiscoveryRetries;
        discovery_step = kHeader;
    }
    if (discovery_step == kHeader) {
        while (node_index == own_node)
            ++node_index;
        if (node_index > highest_node) {
            finish(KOVA_DEVICE_NOT_FOUND);
            return;
        }
    }

    static constexpr std::uint32_t kOffsets[] = {0, kRomHeader, kRomVendorChip, kRomModel, kRomBusName};
    std::uint32_t quadlet = 0;
    if (!read_quadlet(static_cast<std::uint8_t>(node_index), kOffsets[discovery_step], quadlet)) {
        if (discovery_retries == 0)
            finish(KOVA_DEVICE_NOT_FOUND);
        else
            --discovery_retries;
        return;
    }
    switch (discovery_step) {
    case kHeader:
        if ((quadlet >> 16) == 0x0404)
            discovery_step = kVendor;
        else
            next_node();
        break;
    case kVendor:
        if (quadlet == kDeviceMatch)
            discovery_step = kBusName;
        else
            next_node();
        break;
    case kBusName:
        if (quadlet == kBusName1394)
            discovery_step = kModel;
        else
            next_node();
        break;
    case kModel:
        if (known_model(quadlet >> 24))
            finish(KOVA_DEVICE_FOUND + (quadlet >> 24));
        else
            next_node();
        break;
    }
}

} // namespace kovadrv
