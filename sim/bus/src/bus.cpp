/*
 * Keeps the nodes of the simulated bus, numbers them at each reset and carries calls between them.
 * Attaching or detaching a node changes the slots under mutex_ and then asks for a reset;
 * finish_reset() runs later from the timer, assigns the numbers and tells the nodes. Writes, reads
 * and isochronous frames find their slots under mutex_, let it go, and call the node under that
 * slot's own lock.
 */
#include "sim/bus.h"

#include <algorithm>
#include <utility>

namespace sim {

Bus::Bus(Clock& clock, FaultLog& faults) : clock_(clock), faults_(faults), timer_(clock) {}

// Waits for a finish_reset() under way and drops a pending one before the members it uses are
// destroyed.
Bus::~Bus() { timer_.stop(); }

void Bus::attach_board(BusNode& board)
{
    {
        std::lock_guard lock(mutex_);
        if (board_) {
            faults_.report("bus: a second board link attached");
            return;
        }
        board_ = std::make_shared<Slot>();
        board_->node = &board;
        // Orders start at 1 because 0 means no hold-off; the counter only grows, so the largest
        // value belongs to the latest taker.
        board_->root_holdoff = ++holdoffs_;
    }
    // Power coming up on the board's PHY resets the bus.
    initiate_reset();
}

void Bus::detach_board(BusNode& board) { detach(board, false); }

bool Bus::plug(BusNode& device, int port)
{
    {
        std::lock_guard lock(mutex_);
        if (port != 1 && port != 2) {
            faults_.report("bus: no board port %d", port);
            return false;
        }
        for (const auto& slot : devices_) {
            // A device has one cable at most, so plugging it a second time fails even on a free
            // port.
            if (slot->port == port || slot->node == &device) {
                faults_.report("bus: port %d already has a cable", slot->port);
                return false;
            }
        }
        auto slot = std::make_shared<Slot>();
        slot->node = &device;
        slot->port = port;
        devices_.push_back(std::move(slot));
        cable_changed_ = true;
    }
    // Called with mutex_ released, because initiate_reset() locks it again and the mutex is not
    // recursive.
    initiate_reset();
    return true;
}

void Bus::unplug(BusNode& device) { detach(device, true); }

// Removes a node in two steps. Its slot first leaves the lists under mutex_, so no new lookup
// finds it; then its pointer is cleared under the slot's lock, so a caller already holding the
// slot sees null. A node must not detach itself from inside a call the bus makes into it, since
// that call holds the same lock. An unknown node causes no reset.
void Bus::detach(const BusNode& node, bool cable)
{
    std::shared_ptr<Slot> slot;
    {
        std::lock_guard lock(mutex_);
        if (board_ && board_->node == &node) {
            slot = std::move(board_);
            board_.reset();
        } else {
            auto it = std::find_if(devices_.begin(), devices_.end(),
                                   [&](const auto& s) { return s->node == &node; });
            if (it == devices_.end())
                return;
            slot = *it;
            devices_.erase(it);
            // Once set, the flag stays set until finish_reset() reports it, even if other causes
            // join the same reset.
            cable_changed_ = cable_changed_ || cable;
        }
    }
    {
        // Waits for a call into the node that is under way.
        std::lock_guard use(slot->use);
        slot->node = nullptr;
    }
    initiate_reset();
}

bool Bus::port_attached(int port) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(devices_.begin(), devices_.end(), [&](const auto& s) { return s->port == port; });
}

void Bus::initiate_reset()
{
    std::lock_guard lock(mutex_);
    // Later requests do not move the end: causes at times 0 and 150'000 give one reset that ends
    // at 200'000.
    if (reset_pending_)
        return;
    reset_pending_ = true;
    timer_.at(clock_.now() + kResetTime, [this] { finish_reset(); });
}

void Bus::finish_reset()
{
    // Topologies are gathered under mutex_ and delivered after it is released. A node that leaves
    // in between has a null pointer in its slot and is passed over.
    std::vector<std::pair<std::shared_ptr<Slot>, BusTopology>> told;
    {
        std::lock_guard lock(mutex_);
        reset_pending_ = false;
        ++generation_;
        bool cable = cable_changed_;
        cable_changed_ = false;

        // devices_ is in plugging order, while the numbering needs port order, so a copy is
        // sorted.
        auto devices = devices_;
        std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a->port < b->port; });
        if (!board_) {
            // Without the board in the middle each device is alone on its cable.
            for (auto& slot : devices) {
                slot->number = 0;
                BusTopology t;
                t.generation = generation_;
                t.node = 0;
                t.root_holdoff = slot->root_holdoff != 0;
                t.cable_change = cable;
                told.emplace_back(slot, t);
            }
        } else {
            // The root is the node whose PHY holds it; without one, the device
            // on the lower port wins the root contention, else the board.
            std::vector<std::shared_ptr<Slot>> nodes = devices;
            nodes.push_back(board_);
            auto root = std::max_element(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
                return a->root_holdoff < b->root_holdoff;
            });
            if ((*root)->root_holdoff == 0)
                root = nodes.begin();
            // Self-identification numbers the nodes depth first from the
            // root, the root last: the other nodes in cable order, then it.
            std::rotate(root, root + 1, nodes.end());
            // With devices on both ports and the board as root, port 1 gets 0, port 2 gets 1 and
            // the board 2. If the device on port 1 is root, port 2 gets 0, the board 1 and port
            // 1's device 2.
            for (std::size_t i = 0; i < nodes.size(); ++i)
                nodes[i]->number = static_cast<std::uint8_t>(i);
            BusTopology t;
            t.generation = generation_;
            t.highest = static_cast<std::uint8_t>(nodes.size() - 1);
            t.cable_change = cable;
            for (const auto& slot : devices)
                t.port_peer[slot->port - 1] = slot->number;
            for (const auto& slot : nodes) {
                t.node = slot->number;
                t.root_holdoff = slot->root_holdoff != 0;
                told.emplace_back(slot, t);
            }
        }
    }
    for (auto& [slot, topology] : told) {
        std::lock_guard use(slot->use);
        if (slot->node)
            slot->node->bus_reset(topology);
    }
}

void Bus::force_root(std::uint8_t node)
{
    // Nodes are matched by the numbers of the last finished reset. The choice takes effect when
    // the next reset ends; this call does not start one.
    std::lock_guard lock(mutex_);
    unsigned order = ++holdoffs_;
    if (board_)
        board_->root_holdoff = board_->number == node ? order : 0;
    for (auto& slot : devices_)
        slot->root_holdoff = slot->number == node ? order : 0;
}

void Bus::set_root_holdoff(const BusNode& node, bool on)
{
    // slot_of() takes and releases mutex_ itself, so the lock below must come after it. A node
    // that is not on the bus is ignored.
    if (auto slot = slot_of(node)) {
        std::lock_guard lock(mutex_);
        slot->root_holdoff = on ? ++holdoffs_ : 0;
    }
}

std::shared_ptr<Bus::Slot> Bus::slot_of(const BusNode& node) const
{
    std::lock_guard lock(mutex_);
    if (board_ && board_->node == &node)
        return board_;
    for (const auto& slot : devices_)
        if (slot->node == &node)
            return slot;
    return nullptr;
}

std::shared_ptr<Bus::Slot> Bus::slot_by_number(std::uint16_t node_id) const
{
    std::lock_guard lock(mutex_);
    // Node id 0xFFC1 splits into bus 0xFFC0 and number 1. Number 63 is refused because slots carry
    // it until their first reset ends. Without a board each device is numbered 0, so no number
    // could tell them apart.
    std::uint8_t number = node_id & 0x3F;
    if ((node_id & 0xFFC0) != kLocalBusId || number == kNoNode || !board_)
        return nullptr;
    if (board_->number == number)
        return board_;
    for (const auto& slot : devices_)
        if (slot->number == number)
            return slot;
    return nullptr;
}

Ack Bus::write(const AsyncRequest& request)
{
    auto slot = slot_by_number(request.destination);
    if (!slot)
        return Ack::Missing;
    std::lock_guard use(slot->use);
    // The node may have left between the lookup and the lock, which then counts as nobody
    // answering.
    return slot->node ? slot->node->async_write(request) : Ack::Missing;
}

Ack Bus::read(const AsyncRequest& request, ReadResponse& response)
{
    auto slot = slot_by_number(request.destination);
    if (!slot)
        return Ack::Missing;
    std::lock_guard use(slot->use);
    return slot->node ? slot->node->async_read(request, response) : Ack::Missing;
}

void Bus::send_iso(const BusNode& from, unsigned channel, const std::uint8_t* data, std::size_t size)
{
    std::vector<std::shared_ptr<Slot>> listeners;
    {
        std::lock_guard lock(mutex_);
        if (!board_)
            return;
        // The list is copied so that mutex_ is not held while the nodes take the frame. Node
        // numbers play no part here, so frames also pass while a reset is pending.
        listeners = devices_;
        listeners.push_back(board_);
        // Only a node on the cable can send on it.
        if (std::none_of(listeners.begin(), listeners.end(), [&](const auto& s) { return s->node == &from; }))
            return;
    }
    for (const auto& slot : listeners) {
        std::lock_guard use(slot->use);
        if (slot->node && slot->node != &from)
            slot->node->iso_receive(channel, data, size);
    }
}

} // namespace sim
