// The process a request comes from, as the kernel sees it while serving that
// request. A process's memory is its own: views of the board's memory are made
// in the process itself, on the client side of its connection. So a driver
// asks here for a view to be made or dropped, the reply carries that out, and
// the process reports back each view it made; the kernel keeps that list to
// resolve the addresses the process passes in later requests.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kovakernel {

enum class ViewKind : std::uint32_t {
    None = 0,
    Buffer = 1,    // the DMA buffer, whole
    Registers = 2, // the bridge's register window
};

// The change to the caller's memory that a reply asks the caller to make.
struct ViewChange {
    enum class Action : std::uint32_t { None = 0, Map = 1, Unmap = 2 };
    Action action = Action::None;
    ViewKind kind = ViewKind::None;
    // Map: an address valid in every process at which the view must lie
    // (0: wherever the process puts it). Unmap: the view's base.
    std::uint32_t address = 0;
};

class CallerProcess {
public:
    struct View {
        ViewKind kind = ViewKind::None;
        std::uint32_t address = 0;
        std::uint32_t size = 0;
    };

    // A view the process reports it made.
    void add_view(const View& view) { views_.push_back(view); }
    // The view of that kind containing address, if the process holds one.
    std::optional<View> find_view(ViewKind kind, std::uint32_t address) const;
    std::size_t view_count(ViewKind kind) const;

    // ZwMapViewOfSection / ZwUnmapViewOfSection in the caller's context.
    void map_view(ViewKind kind, std::uint32_t fixed_address = 0);
    // False when the process holds no view of that kind based at address.
    bool unmap_view(ViewKind kind, std::uint32_t address);

    // The change asked for by the request now served, cleared.
    ViewChange take_change();

private:
    std::vector<View> views_;
    ViewChange change_;
};

} // namespace kovakernel
