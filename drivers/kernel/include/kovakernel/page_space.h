// The 9x memory manager's pages in this system: a pool of system pages
// (physical pages 0x100 to 0x7FFF, 1 MB to 128 MB), one linear arena in which
// allocations and mappings of physical memory get their addresses, and the
// two-level page tables through which the processor resolves a linear
// address. Only the page tables' contents are kept: nothing reads the
// contents of other system pages here, and device memory (the board's
// register window and DMA buffer) is mapped, not drawn from the pool.
//
// Linear addresses lie below 2 GB, in a range that a process of ours can map
// at the same address, so that an address handed out is one that every
// process can use.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace kovakernel {

class PageSpace {
public:
    static constexpr std::uint32_t kPageSize = 4096;
    static constexpr std::uint32_t kFirstPoolPage = 0x100;
    static constexpr std::uint32_t kPoolEndPage = 0x8000;
    static constexpr std::uint32_t kArenaBase = 0x60000000;
    static constexpr std::uint32_t kArenaEnd = 0x7F000000;

    // Page-table entry bits.
    static constexpr std::uint32_t kPresent = 0x1;
    static constexpr std::uint32_t kWritable = 0x2;

    // Page states that a query reports.
    static constexpr std::uint32_t kCommitted = 0x1000;
    static constexpr std::uint32_t kReserved = 0x2000;
    static constexpr std::uint32_t kFree = 0x10000;

    struct Block {
        std::uint32_t linear = 0;
        std::uint32_t physical = 0; // of the first page
        std::uint32_t pages = 0;
    };

    // What a query of a linear address reports: the run of pages from the
    // queried page on that share one state, and the block they belong to.
    struct Region {
        std::uint32_t base = 0;
        std::uint32_t allocation_base = 0; // 0 outside any block
        std::uint32_t size = 0;            // bytes
        std::uint32_t state = kFree;
    };

    PageSpace();

    // _PageAllocate of fixed, zero-filled system pages. contiguous: one run of
    // physical pages starting at a multiple of align_pages and lying within
    // pages min_page to max_page; otherwise any free pages below max_page.
    std::optional<Block> allocate(std::uint32_t pages, bool contiguous, std::uint32_t align_pages,
                                  std::uint32_t min_page, std::uint32_t max_page);
    // _PageFree of a block that allocate gave out; false for any other address.
    bool free(std::uint32_t linear);

    // _MapPhysToLinear: the physical range at a linear address (the page
    // offset kept); a range already mapped gives the address it has.
    std::optional<std::uint32_t> map_phys_to_linear(std::uint32_t physical, std::uint32_t bytes);

    // The page directory's physical address (the processor's CR3).
    std::uint32_t page_directory() const { return directory_page_ * kPageSize; }
    // The 32-bit entry at a physical address inside a page table or the page
    // directory; none when that page is not one the system can map.
    std::optional<std::uint32_t> read_table_entry(std::uint32_t physical) const;

    std::uint32_t free_pages() const;
    std::uint32_t largest_free_run() const;
    std::uint32_t pool_pages() const { return kPoolEndPage - kFirstPoolPage; }
    std::uint32_t free_linear_pages() const;

    // Page services over pages of one allocated block; false when the range
    // is empty or not wholly inside one block. flush writes nothing back (no
    // page here is backed by a file); discard drops the pages' contents;
    // decommit also gives their physical pages back.
    bool flush(std::uint32_t linear, std::uint32_t pages);
    bool discard(std::uint32_t linear, std::uint32_t pages);
    bool decommit(std::uint32_t linear, std::uint32_t pages);

    Region query(std::uint32_t linear) const;

private:
    struct Allocation {
        std::uint32_t pages = 0;
        std::vector<std::uint32_t> frames; // physical page of each page; 0 once decommitted
    };
    using Table = std::array<std::uint32_t, 1024>;

    std::optional<std::uint32_t> take_pool_page();
    std::optional<std::uint32_t> take_linear(std::uint32_t pages);
    void set_entry(std::uint32_t linear_page, std::uint32_t frame, bool present);
    Allocation* block_of(std::uint32_t linear, std::uint32_t pages, std::uint32_t* first);

    mutable std::mutex mutex_;
    std::vector<bool> pool_used_;   // by physical page
    std::vector<bool> linear_used_; // by arena page
    std::uint32_t directory_page_ = 0;
    std::map<std::uint32_t, Table> tables_; // by physical page, the directory too
    std::map<std::uint32_t, Allocation> blocks_; // by linear address
    struct DeviceMapping {
        std::uint32_t first_page;
        std::uint32_t pages;
        std::uint32_t linear;
    };
    std::vector<DeviceMapping> device_mappings_;
};

} // namespace kovakernel
