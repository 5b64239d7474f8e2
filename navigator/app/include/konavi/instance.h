// The section every running KoNavi shares: the main frame's placement flag,
// the running instance's frame window and the file a second start hands
// over (268 bytes, as the program has always laid them out), followed by
// the process id of the instance that published its window, so that a
// KoNavi that crashed never turns the next start away.
#pragma once

#include "platform/shm.h"
#include "platform/wintypes.h"

#include <memory>
#include <string>

namespace navi {

inline constexpr UINT WM_NAVI_OPEN_HANDED_FILE = 0x0400 + 1; // WM_USER + 1
inline constexpr std::size_t kHandedNameBytes = 260;

class NavigatorInstanceSection {
public:
    // Null when the section cannot be opened.
    static std::unique_ptr<NavigatorInstanceSection> Open();

    // The frame of a running KoNavi; 0 when none runs (or its owner died).
    HWND RunningWindow() const;
    // A second start: the name goes into the section (cut to 259 bytes) and,
    // when not empty, the running frame is sent WM_NAVI_OPEN_HANDED_FILE;
    // then that frame comes to the front.
    void HandOver(HWND running, const std::string& file);
    std::string HandedFile() const;
    // The first instance publishes its frame and withdraws it at exit (only
    // its own).
    void Publish(HWND frame);
    void Withdraw();

    // The main frame's placement flag: 1 when the last frame closed after
    // saving its placement. Taking it clears it, so that a second frame
    // made while one is open keeps the default position.
    bool TakePlacementFlag();
    void SetPlacementFlag();

private:
    explicit NavigatorInstanceSection(std::unique_ptr<SharedSection> section) : section_(std::move(section)) {}
    std::uint32_t* Word(std::size_t offset) const;

    std::unique_ptr<SharedSection> section_;
};

} // namespace navi
