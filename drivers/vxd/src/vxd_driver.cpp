/*
 * Starts and stops one PCI board, hands its register window and DMA buffer to Win32 callers, and
 * answers a 16-bit register API. The configuration handler leads to start_board, which finds the
 * board, maps it, creates the core, connects the interrupt and allocates the buffer.
 * Device-control codes then pass through control to the core, which reaches the hardware through
 * this object as its binding. Requests, the interrupt routine and the API share the core, the
 * buffer fields and the start count, guarded by the interrupt's lock. A start must come before any
 * code that uses the core.
 */
#include "kovavxd/vxd_driver.h"

#include <string>

#include "kovadrv/kovabuffer.h"
#include "kovadrv/kovaioctl.h"
#include "kovakernel/registry_values.h"
#include "platform/profile.h"

namespace kovavxd {

namespace {

using kovakernel::InterruptResult;
using kovakernel::PageSpace;
using kovakernel::ViewKind;

constexpr std::uint32_t kWindowLength = 512;
constexpr std::uint32_t MC1 = 0xFC;
constexpr std::uint32_t MC2 = 0x100;
constexpr std::uint32_t ISR = 0x10C;
// Bit 27 of ISR: hardware_interrupt tests it to claim an interrupt and writes it back to
// acknowledge one.
constexpr std::uint32_t kBoardInterrupt = 0x08000000;
// The last stop: MC1 bit 15 cleared, MC2 as at start-up.
constexpr std::uint32_t kMc1Quiet = 0x80000000;
constexpr std::uint32_t kMc2Quiet = 0x077F077F;

// What code 1 and API function 8 answer.
constexpr std::uint32_t kInterfaceWords[2] = {0x20000, 1};

constexpr const char* kCaption = "KOVA";
constexpr const char* kNoMemoryJapanese = "KOVAを動作させるのに必要なメモリが確保できませんでした。";
constexpr const char* kNoMemoryEnglish = "There is not enough memory to run the KOVA";
constexpr std::uint32_t kCountryJapan = 81;

// Reads the index-th 32-bit word byte by byte, lowest byte first, so p needs no alignment: bytes
// 78 56 34 12 give 0x12345678. Nothing is bounds-checked here; the caller must have tested the
// length.
std::uint32_t get_word(const std::uint8_t* p, unsigned index)
{
    p += 4 * index;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

// The inverse of get_word, with the same byte order and the same duty on the caller to check the
// room first.
void put_word(std::uint8_t* p, unsigned index, std::uint32_t value)
{
    p += 4 * index;
    for (unsigned i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Joins two 16-bit registers into one value: high 0x0001 and low 0x8000 give 0x00018000.
std::uint32_t pair(std::uint16_t high, std::uint16_t low) { return (std::uint32_t{high} << 16) | low; }

void set_dx_ax(ClientRegisters& r, std::uint32_t value)
{
    r.dx = static_cast<std::uint16_t>(value >> 16);
    r.ax = static_cast<std::uint16_t>(value);
}

// Rounds up to whole pages: with 4096-byte pages, 4096 bytes need 1 page, 4097 need 2, and 0 bytes
// give 0.
std::uint32_t pages_for(std::uint32_t bytes) { return (bytes + PageSpace::kPageSize - 1) / PageSpace::kPageSize; }

} // namespace

// The connected routine and its log callback both capture this object, so they must be
// disconnected before the members, the core among them, are destroyed.
VxdDriver::~VxdDriver() { machine_.interrupt().disconnect(); }

// ---- control procedure ----------------------------------------------------

void VxdDriver::sys_dynamic_device_init()
{
    // Only forgets the buffer and frees nothing. It takes no lock itself, so
    // sys_dynamic_device_exit can call it while holding the interrupt's lock.
    buffer_ = nullptr;
    buffer_linear_ = 0;
    buffer_size_ = 0;
}

void VxdDriver::sys_dynamic_device_exit()
{
    // The board model keeps its DMA memory until the board goes; the driver
    // lets go of it here.
    machine_.interrupt().synchronize([&] {
        if (buffer_)
            machine_.log().print("kovakrnl.vxd: DMA buffer released");
        sys_dynamic_device_init();
    });
}

CONFIGRET VxdDriver::pnp_new_devnode(std::uint32_t load_type)
{
    if (load_type != DLVXD_LOAD_DEVLOADER && load_type != DLVXD_LOAD_DRIVER)
        return CR_DEFAULT;
    handler_registered_ = true;
    return CR_SUCCESS;
}

void VxdDriver::device_reboot_notify()
{
    // stop_board takes off one start per call, so after three starts the loop runs three times and
    // only the third pass quiets the board.
    while (start_count_ > 0)
        stop_board();
}

void VxdDriver::process_started()
{
    // Testing and clearing the flag under one lock lets only one process start schedule the
    // message. A process that starts before the board does leaves the flag set, so a later one can
    // still trigger it. The shell is called after the lock is released.
    const bool schedule = machine_.interrupt().synchronize([&] {
        if (!message_pending_ || !board_started_)
            return false;
        message_pending_ = false;
        return true;
    });
    if (schedule)
        machine_.shell().call_at_appy_time([this] { show_no_memory_message(); });
}

void VxdDriver::show_no_memory_message()
{
    // Tested when the callback runs, not when it was scheduled, because a start in between may
    // have obtained the buffer.
    if (machine_.interrupt().synchronize([&] { return buffer_ != nullptr; }))
        return;
    // The country code comes from the [intl] section of win.ini; a missing entry reads as 1 and so
    // selects the English text.
    const UINT country = GetPrivateProfileInt("intl", "iCountry", 1, "win.ini");
    machine_.shell().message_box(kCaption, country == kCountryJapan ? kNoMemoryJapanese : kNoMemoryEnglish);
}

std::uint32_t VxdDriver::w32_device_io_control(kovakernel::CallerProcess& caller, const DIOCParameters& p)
{
    // Every code runs under the interrupt's lock, not only the channel
    // selection: the core keeps one state for the routine and the codes, and
    // here the routine runs on its own thread beside the request threads.
    return machine_.interrupt().synchronize([&] { return control(caller, p); });
}

// Returns 0 or a Win32 error. It expects the interrupt's lock to be held already, which
// w32_device_io_control sees to. Each code checks its buffer lengths before it touches the buffers
// or the core.
std::uint32_t VxdDriver::control(kovakernel::CallerProcess& caller, const DIOCParameters& p)
{
    auto input_at_least = [&](std::uint32_t n) { return p.input && p.input_size >= n; };
    auto input_exactly = [&](std::uint32_t n) { return p.input && p.input_size == n; };
    auto output_at_least = [&](std::uint32_t n) { return p.output && p.output_size >= n; };
    // Gives the final result of a code that returns data: 0 once the byte count is stored, or an
    // error when the caller supplied no place for it.
    auto report = [&](std::uint32_t n) -> std::uint32_t {
        if (!p.bytes_returned)
            return ERROR_INVALID_PARAMETER;
        *p.bytes_returned = n;
        return 0;
    };
    auto buffer_physical = [&](std::uint32_t linear) -> std::uint32_t {
        // Only addresses inside the buffer are answered: the physical address
        // of any other memory is none of the caller's business.
        if (!buffer_ || linear < buffer_linear_ || linear - buffer_linear_ >= buffer_size_)
            return 0xFFFFFFFFu;
        return physical_of(linear);
    };

    switch (p.code) {
    case DIOC_OPEN:
        // Opening needs at least one outstanding start. The first start also creates the core that
        // the other codes call without testing for it.
        return start_count_ > 0 ? 0 : ERROR_ACCESS_DENIED;
    case DIOC_CLOSEHANDLE:
        return 0;
    case IOCTL_KOVA_MAP_REGISTERS:
        if (!output_at_least(4))
            return ERROR_INVALID_PARAMETER;
        put_word(p.output, 0, window_linear_);
        caller.map_view(ViewKind::Registers, window_linear_);
        return report(4);
    case IOCTL_KOVA_UNMAP_REGISTERS:
        return input_at_least(4) ? 0 : ERROR_INVALID_PARAMETER;
    case IOCTL_KOVA_MAP_BUFFER: {
        if (!output_at_least(sizeof(KovaBufferMap)))
            return ERROR_INVALID_PARAMETER;
        // Without a buffer there are no addresses to hand out.
        if (!buffer_)
            return ERROR_NOT_ENOUGH_MEMORY;
        // Counts maps over all callers, so that the blocks stay attached until the last of them
        // unmaps.
        ++map_count_;
        core_->attach_blocks();
        KovaBufferMap map{};
        core_->map_buffer(map);
        // The core knows no linear addresses, so the three caller addresses are filled in here:
        // the buffer's base plus the fixed offsets of the program area and the frame ring.
        map.baseCaller = buffer_linear_;
        map.programCaller = buffer_linear_ + KOVA_PROGRAM_AREA;
        map.ringCaller = buffer_linear_ + KOVA_FRAME_RING;
        // The array's order is the layout the caller receives: physical, high and caller address
        // for the base, the program area and the ring, then the frame count.
        const std::uint32_t words[10] = {map.basePhysical, map.baseHigh, map.baseCaller, map.programPhysical,
                                         map.programHigh, map.programCaller, map.ringPhysical, map.ringHigh,
                                         map.ringCaller, map.numFrames};
        for (unsigned i = 0; i < 10; ++i)
            put_word(p.output, i, words[i]);
        caller.map_view(ViewKind::Buffer, buffer_linear_);
        return report(sizeof(KovaBufferMap));
    }
    case IOCTL_KOVA_UNMAP_BUFFER:
        // After two maps the first unmap only lowers the count to 1; the second reaches 0 and
        // detaches. Testing for 0 first keeps a surplus unmap from wrapping the count.
        if (map_count_ > 0 && --map_count_ == 0)
            core_->detach_blocks();
        caller.unmap_view(ViewKind::Buffer, buffer_linear_);
        return 0;
    case IOCTL_KOVA_ENABLE_IRQ:
        if (!input_at_least(4))
            return ERROR_INVALID_PARAMETER;
        // With 1 in the first word hardware_interrupt serves the board itself; with any other
        // value it leaves the interrupt pending. The mode is stored before the line is unmasked,
        // so the next interrupt already sees it.
        reflecting_ = get_word(p.input, 0) != 1;
        machine_.interrupt().unmask();
        core_->enable_irq();
        return 0;
    case IOCTL_KOVA_DISABLE_IRQ:
        core_->disable_irq();
        return 0;
    case IOCTL_KOVA_RX_ON:
        core_->rx_on();
        return 0;
    case IOCTL_KOVA_RX_OFF:
        core_->rx_off();
        return 0;
    case IOCTL_KOVA_TX_ON:
        core_->tx_on();
        return 0;
    case IOCTL_KOVA_TX_OFF:
        core_->tx_off();
        return 0;
    case 2:
    case IOCTL_KOVA_PHYS_ADDR_OLD: {
        if (!input_at_least(8) || !output_at_least(4))
            return ERROR_INVALID_PARAMETER;
        // Selector and offset: every selector of our processes is flat, so
        // the offset is the linear address.
        const std::uint32_t physical = buffer_physical(get_word(p.input, 1));
        if (physical == 0xFFFFFFFFu)
            return ERROR_INVALID_PARAMETER;
        put_word(p.output, 0, physical);
        return report(4);
    }
    case IOCTL_KOVA_PHYS_ADDR: {
        if (!input_at_least(4) || !output_at_least(4))
            return ERROR_INVALID_PARAMETER;
        // Same translation as the code above, but the linear address is word 0 instead of word 1,
        // and an address outside the buffer has its own error code.
        const std::uint32_t physical = buffer_physical(get_word(p.input, 0));
        if (physical == 0xFFFFFFFFu)
            return ERROR_INVALID_ADDRESS;
        put_word(p.output, 0, physical);
        return report(4);
    }
    case IOCTL_KOVA_SET_CHANNEL:
        if (!input_at_least(4))
            return ERROR_INVALID_PARAMETER;
        core_->set_channel(get_word(p.input, 0));
        return 0;
    case IOCTL_KOVA_START:
        core_->start();
        return 0;
    case IOCTL_KOVA_STOP:
        core_->stop();
        return 0;
    case IOCTL_KOVA_RESET_STATUS_PTR:
        core_->reset_status_ptr();
        return 0;
    case IOCTL_KOVA_T1_MODIFY_ON:
        core_->t1_modify_on();
        return 0;
    case IOCTL_KOVA_T1_MODIFY_OFF:
        core_->t1_modify_off();
        return 0;
    case IOCTL_KOVA_NOP:
        return input_at_least(4) ? 0 : ERROR_INVALID_PARAMETER;
    case IOCTL_KOVA_SET_LINK_PARAM:
        if (!input_at_least(4))
            return ERROR_INVALID_PARAMETER;
        core_->set_link_param(get_word(p.input, 0));
        return 0;
    case IOCTL_KOVA_QUERY_ADAPTER:
        if (!output_at_least(4))
            return ERROR_INVALID_PARAMETER;
        put_word(p.output, 0, 0);
        return 0;
    case IOCTL_KOVA_SET_VIDEO_STANDARD:
        if (!input_at_least(4))
            return ERROR_INVALID_PARAMETER;
        return core_->set_video_standard(get_word(p.input, 0)) ? 0 : ERROR_INVALID_PARAMETER;
    case IOCTL_KOVA_SET_AUDIO_FLAG:
        // The length must be exactly 4 here and for the latency timer; a longer input, which the
        // other codes accept, is refused.
        if (!input_exactly(4))
            return ERROR_INVALID_PARAMETER;
        core_->set_audio_flag(get_word(p.input, 0));
        return 0;
    case IOCTL_KOVA_SET_LATENCY_TIMER:
        if (!input_exactly(4))
            return ERROR_INVALID_PARAMETER;
        core_->set_latency_timer(get_word(p.input, 0));
        return 0;
    case IOCTL_KOVA_GET_VERSION:
        if (!output_at_least(4))
            return ERROR_INVALID_PARAMETER;
        put_word(p.output, 0, KOVA_INTERFACE_VERSION);
        return report(4);
    case 1:
        if (!output_at_least(8))
            return ERROR_INVALID_PARAMETER;
        put_word(p.output, 0, kInterfaceWords[0]);
        put_word(p.output, 1, kInterfaceWords[1]);
        return report(8);
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// ---- configuration ----------------------------------------------------------

CONFIGRET VxdDriver::config_handler(std::uint32_t function, std::uint32_t subfunction)
{
    // Stop and remove share one path: each takes off one start, and stop_board ignores a call when
    // none is left, so a remove after the final stop does no harm.
    switch (function) {
    case CONFIG_FILTER:
        return CR_SUCCESS;
    case CONFIG_START:
        return subfunction <= 1 ? start_board() : CR_DEFAULT;
    case CONFIG_STOP:
    case CONFIG_REMOVE:
        stop_board();
        return CR_SUCCESS;
    default:
        return CR_DEFAULT;
    }
}

CONFIGRET VxdDriver::start_board()
{
    kovakernel::PciConfig& pci = machine_.pci();
    kovakernel::DebugLog& log = machine_.log();

    // The device node is the bridge function; its allocated configuration
    // must be one memory window and one IRQ.
    const auto node = pci.find_device(kovakernel::kBoardVendor, kovakernel::kBoardDevice, 0);
    if (!node)
        return CR_FAILURE;
    // Without both a memory address and an interrupt line the node cannot be run, so the start
    // fails before anything is mapped.
    const kovakernel::SlotResources resources = pci.slot_resources(*node);
    if (!resources.memory_start || !resources.interrupt_line)
        return CR_FAILURE;

    std::optional<sim::PciAddress> found;
    for (unsigned index = 0; !found; ++index) {
        // Several functions can carry the same vendor and device numbers, so each is tried in turn
        // until its subsystem word (offset 0x2C) and first base address register (0x10) both
        // match. The register is compared whole, flag bits included. The search also ends when no
        // further function exists or a read fails.
        const auto at = pci.find_device(kovakernel::kBoardVendor, kovakernel::kBoardDevice, index);
        std::uint32_t subsystem = 0, base = 0;
        if (!at || !pci.read(*at, 0x2C, 4, subsystem) || !pci.read(*at, 0x10, 4, base))
            break;
        if (subsystem == kovakernel::kHardwareMatch && base == *resources.memory_start)
            found = at;
    }
    if (!found) {
        log.print("kovakrnl.vxd: no board matches the device node");
        return CR_FAILURE;
    }

    // Mapping and hardware set-up happen only when no start is outstanding; a repeated start goes
    // on to the buffer check and the count, leaving a running board undisturbed.
    if (start_count_ == 0) {
        auto window = machine_.io().map(*resources.memory_start, kWindowLength);
        const auto linear = machine_.pages().map_phys_to_linear(*resources.memory_start, kWindowLength);
        // Both mappings are tested before any member changes, so a failure here leaves the
        // driver's state as it was.
        if (!window || !linear)
            return CR_FAILURE;
        const std::uint32_t standard = kovakernel::QueryRegistryDword(kovakernel::kVxdSettingsKey, "VideoStandard", 1);
        machine_.interrupt().synchronize([&] {
            board_ = {found->bus, found->slot, found->function};
            window_ = std::move(window);
            window_linear_ = *linear;
            // The core outlives a stop and is reused by the next start. board_ is assigned first
            // because the constructor takes it.
            if (!core_)
                core_ = std::make_unique<kovadrv::KovaDriver>(static_cast<kovadrv::Binding&>(*this), board_);
            // Another value leaves the geometry as it is (NTSC until the
            // device library sets its standard).
            if (standard == KOVA_STANDARD_NTSC || standard == KOVA_STANDARD_PAL)
                core_->set_video_standard(standard);
            core_->detach_blocks();
            core_->write_startup_registers();
            core_->reset();
            reflecting_ = false;
        });
        // Connected only after the window, the core and the start-up registers are in place, since
        // hardware_interrupt uses them as soon as it can run.
        machine_.interrupt().connect([this] { return hardware_interrupt(); },
                                     [this, &log] {
                                         log.print(reflecting_
                                                       ? "kovakrnl.vxd: board interrupt passed to the system "
                                                         "virtual machine, which has no handler here; the line "
                                                         "stays masked until IOCTL_KOVA_ENABLE_IRQ"
                                                       : "kovakrnl.vxd: interrupt line left raised; masked");
                                     });
    }

    // Runs on every start, so one that found no memory is made good by a later one. A missing
    // buffer does not fail the start; the codes and functions that need it test for it.
    allocate_buffer();
    machine_.interrupt().synchronize([&] {
        // Reached only when everything above succeeded, so a failed start is not counted and needs
        // no matching stop.
        board_started_ = true;
        ++start_count_;
    });
    log.print("kovakrnl.vxd: board started (%u), buffer %u bytes", static_cast<unsigned>(start_count_),
              buffer_size_);
    return CR_SUCCESS;
}

void VxdDriver::allocate_buffer()
{
    // One buffer serves every start: a new one at each start would leave the
    // earlier one allocated for good.
    if (machine_.interrupt().synchronize([&] { return buffer_ != nullptr; }))
        return;
    // The registry value passes through KovaBoundNumFrames before it determines the size, and the
    // same bounded count goes to the core, so the two agree.
    const std::uint32_t frames =
        KovaBoundNumFrames(kovakernel::QueryRegistryDword(kovakernel::kVxdSettingsKey, "NumFrames", KOVA_DEFAULT_NUM_FRAMES));
    const std::size_t size = KovaBufferSize(frames);
    std::string why;
    const sim::DmaBuffer* buffer = machine_.memory().allocate(size, &why);
    const auto linear = buffer ? machine_.pages().map_phys_to_linear(buffer->bus_address, static_cast<std::uint32_t>(size))
                               : std::nullopt;
    // Empty when either the allocation or the mapping failed; buffer_ then stays null.
    if (!linear) {
        machine_.log().print("kovakrnl.vxd: no DMA buffer of %zu bytes: %s", size, why.c_str());
        return;
    }
    // Pointer, address, size and the core's copy change under one lock, so no request can see a
    // buffer whose address or size is not yet set.
    machine_.interrupt().synchronize([&] {
        buffer_ = buffer;
        buffer_linear_ = *linear;
        buffer_size_ = static_cast<std::uint32_t>(size);
        core_->set_buffer({buffer->data, buffer->size, buffer->bus_address}, frames);
    });
}

void VxdDriver::stop_board()
{
    // Only the call that takes the count from 1 to 0 quiets the board: with two starts, the first
    // stop just leaves 1. A stop at 0 changes nothing.
    const bool last = machine_.interrupt().synchronize([&] {
        if (start_count_ == 0 || --start_count_ > 0)
            return false;
        write_register(MC1, kMc1Quiet);
        write_register(MC2, kMc2Quiet);
        return true;
    });
    if (!last)
        return;
    // The board is quieted before its routine is removed, and the lock is no longer held here. The
    // core and the buffer are kept for the next start.
    machine_.interrupt().disconnect();
    machine_.log().print("kovakrnl.vxd: board stopped");
}

InterruptResult VxdDriver::hardware_interrupt()
{
    // Unclaimed tells the interrupt layer that this board did not raise the line.
    if ((read_register(ISR) & kBoardInterrupt) == 0)
        return InterruptResult::Unclaimed;
    // The status bit is deliberately not written back, so the interrupt stays pending for whoever
    // is to serve it.
    if (reflecting_)
        return InterruptResult::LeftPending;
    // Acknowledged before the body runs: an event the board raises meanwhile sets the bit again,
    // whereas a write afterwards could wipe it out unserved.
    write_register(ISR, kBoardInterrupt);
    ++interrupt_count_;
    core_->interrupt_body();
    return InterruptResult::Handled;
}

// Walks the two-level x86 page tables: the top 10 bits pick the directory entry, the next 10 the
// table entry, and the low 12 are the offset. For 0xC0101234 these are 0x300, 0x101 and 0x234; a
// table entry of 0x00345003 then gives 0x00345234. The result is 0xFFFFFFFF when an entry cannot
// be read or is not present.
std::uint32_t VxdDriver::physical_of(std::uint32_t linear) const
{
    const PageSpace& pages = machine_.pages();
    const auto pde = pages.read_table_entry(pages.page_directory() + 4 * (linear >> 22));
    if (!pde || !(*pde & PageSpace::kPresent))
        return 0xFFFFFFFFu;
    const auto pte = pages.read_table_entry((*pde & ~0xFFFu) + 4 * ((linear >> 12) & 0x3FF));
    if (!pte || !(*pte & PageSpace::kPresent))
        return 0xFFFFFFFFu;
    return (*pte & ~0xFFFu) | (linear & 0xFFF);
}

// ---- 16-bit API -------------------------------------------------------------

std::optional<PageSpace::Block> VxdDriver::allocate_contiguous(std::uint32_t pages)
{
    // Physically contiguous, aligned to 128 KB, inside one 16 MB window:
    // 112-128 MB first, then each window 16 MB lower.
    for (std::uint32_t top = 0x8000; top >= 0x1000; top -= 0x1000) {
        // The limits are page numbers: 0x8000 pages of 4 KB are 128 MB, so the first try covers
        // 0x7000 to 0x7FFF and the eighth and last 0 to 0xFFF. The alignment of 32 pages is the
        // 128 KB.
        const auto block = machine_.pages().allocate(pages, true, 32, top - 0x1000, top - 1);
        if (block)
            return block;
    }
    return std::nullopt;
}

void VxdDriver::api_entry(ClientRegisters& r)
{
    PageSpace& pages = machine_.pages();
    // Saved first because ax also carries the result and is overwritten below.
    const std::uint16_t function = r.ax;
    // Carry marks only an unknown function number, whose other registers stay unchanged. A known
    // function that fails reports it in its result registers with carry clear.
    r.carry = function > 18;
    // The functions that use the caller's buffer do nothing with one too short.
    auto has_words = [&](unsigned n) { return r.buffer && r.buffer_size >= 4 * n; };

    machine_.interrupt().synchronize([&] {
        switch (function) {
        case 0:
            r.ax = kVersion;
            break;
        case 1:
            set_dx_ax(r, pages.page_directory());
            break;
        case 2: {
            r.ax = 0;
            if (!has_words(2))
                break;
            // The size in bytes is dx:cx; dx 0 and cx 0x2001 ask for 3 pages. The caller's buffer
            // was checked first, since a block whose addresses could not be returned could never
            // be freed by the caller.
            const auto block = allocate_contiguous(pages_for(pair(r.dx, r.cx)));
            if (block) {
                put_word(r.buffer, 0, block->physical);
                put_word(r.buffer, 1, block->linear);
                r.ax = 1;
            }
            break;
        }
        case 3:
            // Takes the buffer as functions 2 and 10 fill it: word 1, the linear address,
            // identifies the block, and word 0 is ignored.
            r.ax = has_words(2) && pages.free(get_word(r.buffer, 1)) ? 1 : 0;
            break;
        case 4:
            if (!has_words(4)) {
                r.ax = 0;
                break;
            }
            // Every free page here can be locked.
            put_word(r.buffer, 0, pages.free_pages());
            put_word(r.buffer, 1, pages.free_pages());
            put_word(r.buffer, 2, pages.free_pages());
            put_word(r.buffer, 3, pages.largest_free_run());
            r.ax = 1;
            break;
        case 5:
            set_dx_ax(r, buffer_ ? buffer_->bus_address + KOVA_FRAME_RING : 0);
            break;
        case 6:
            // Allocates nothing: it gives the address of the one existing buffer if the size asked
            // for in dx:cx fits, otherwise 0.
            set_dx_ax(r, buffer_ && pair(r.dx, r.cx) <= buffer_size_ ? buffer_->bus_address : 0);
            break;
        case 7:
            // The bytes from the start of the frame ring to the end of the buffer.
            set_dx_ax(r, buffer_ ? buffer_size_ - KOVA_FRAME_RING : 0);
            break;
        case 8:
            if (!has_words(2)) {
                r.ax = 0;
                break;
            }
            put_word(r.buffer, 0, kInterfaceWords[0]);
            put_word(r.buffer, 1, kInterfaceWords[1]);
            r.ax = 1;
            break;
        case 9:
        case 13:
        case 14:
        case 15:
            // These functions do no work and just report success.
            r.ax = 1;
            break;
        case 10: {
            r.ax = 0;
            if (!has_words(2))
                break;
            // Fixed system pages below 1 GB, not contiguous.
            const auto block = pages.allocate(pages_for(pair(r.dx, r.cx)), false, 1, 0, 0x3FFFF);
            if (!block)
                break;
            // An address of 0 counts as failure, so the page is given back and ax stays 0.
            if (block->physical == 0) {
                pages.free(block->linear);
                break;
            }
            put_word(r.buffer, 0, block->physical);
            put_word(r.buffer, 1, block->linear);
            r.ax = 1;
            break;
        }
        case 11:
            // A page that is not present shows as 0xFFFF in both dx and ax.
            set_dx_ax(r, physical_of(pair(r.dx, r.cx)));
            break;
        case 12:
            set_dx_ax(r, buffer_ ? buffer_linear_ + KOVA_FRAME_RING : 0);
            break;
        case 16:
            if (!has_words(4)) {
                r.ax = 0;
                break;
            }
            put_word(r.buffer, 0, pages.pool_pages());
            put_word(r.buffer, 1, pages.free_pages());
            put_word(r.buffer, 2, pages.pool_pages() - pages.free_pages());
            put_word(r.buffer, 3, pages.free_linear_pages());
            r.ax = 1;
            break;
        case 17: {
            const std::uint32_t linear = pair(r.dx, r.bx);
            // Each step runs only if the one before succeeded. A failure ends the sequence with ax
            // 0, and the steps already done are not undone.
            bool ok = pages.flush(linear, r.cx);
            ok = ok && pages.discard(linear, r.cx);
            ok = ok && pages.decommit(linear, r.cx);
            r.ax = ok ? 1 : 0;
            break;
        }
        case 18: {
            const PageSpace::Region region = pages.query(pair(r.dx, r.bx));
            const std::uint32_t words[4] = {region.base, region.allocation_base, region.size, region.state};
            unsigned n = 0;
            // The limit is the smaller of cx and the real buffer size, and only whole words are
            // copied: cx 10 with a large enough buffer gives two words and ax 8. Without a buffer
            // ax is 0.
            const unsigned room = r.buffer ? (r.cx < r.buffer_size ? r.cx : r.buffer_size) : 0;
            for (; n < 4 && 4 * (n + 1) <= room; ++n)
                put_word(r.buffer, n, words[n]);
            r.ax = static_cast<std::uint16_t>(4 * n);
            break;
        }
        default:
            break;
        }
    });
}

// ---- binding for the core ---------------------------------------------------

bool VxdDriver::read_pci_config(const kovadrv::PciLocation& where, unsigned offset, unsigned size,
                                std::uint32_t& value)
{
    // The address is built by position, so bus, slot and function must keep this order, as must
    // the board_ that start_board fills in for the core.
    return machine_.pci().read({where.bus, where.slot, where.function}, offset, size, value);
}

bool VxdDriver::write_pci_config(const kovadrv::PciLocation& where, unsigned offset, unsigned size,
                                 std::uint32_t value)
{
    return machine_.pci().write({where.bus, where.slot, where.function}, offset, size, value);
}

} // namespace kovavxd
