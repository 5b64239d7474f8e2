/*
 * Lets a second start find the navigator already running and pass it a file, through a small block
 * of shared memory. The running process stores its process id and window with Publish and clears
 * them with Withdraw; a later one asks RunningWindow and calls HandOver, whose message makes the
 * receiver read HandedFile. Separate from that, one word serves as a flag for the saved window
 * position.
 */
#include "konavi/instance.h"

#include "platform/shm.h"
#include "platform/sharedlock.h"
#include "platform/window.h"

#include <atomic>
#include <cstring>
#include <unistd.h>

namespace navi {

namespace {

constexpr std::size_t kPlacement = 0;
constexpr std::size_t kWindow = 4;
constexpr std::size_t kName = 8;
// The name starts at byte 8 and must end before this word, so kHandedNameBytes may be 260 at most.
constexpr std::size_t kOwner = 268;
constexpr std::size_t kSectionBytes = 272;
// A frame that does not answer within this time is taken as answered.
constexpr UINT kHandOverTimeoutMs = 3000;

} // namespace

std::unique_ptr<NavigatorInstanceSection> NavigatorInstanceSection::Open()
{
    auto section = SharedSection::Open("konavi-instance", kSectionBytes, [](void* data) {
        *static_cast<std::uint32_t*>(data) = 1; // placement flag
    });
    if (!section)
        return nullptr;
    return std::unique_ptr<NavigatorInstanceSection>(new NavigatorInstanceSection(std::move(section)));
}

std::uint32_t* NavigatorInstanceSection::Word(std::size_t offset) const
{
    return reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(section_->data()) + offset);
}

// Publish stores the owner before the window, so a window read here already has its owner. A
// process that ended without Withdraw leaves both words behind, which is why they are checked.
HWND NavigatorInstanceSection::RunningWindow() const
{
    const HWND window = std::atomic_ref<std::uint32_t>(*Word(kWindow)).load();
    const std::uint32_t owner = std::atomic_ref<std::uint32_t>(*Word(kOwner)).load();
    if (window == 0 || !ProcessIsAlive(owner) || !IsWindow(window))
        return 0;
    return window;
}

void NavigatorInstanceSection::HandOver(HWND running, const std::string& file)
{
    char* name = reinterpret_cast<char*>(static_cast<BYTE*>(section_->data()) + kName);
    std::memset(name, 0, kHandedNameBytes);
    // At most kHandedNameBytes - 1 bytes are copied over the zeros, so a long name is cut but
    // still ends in a zero.
    std::memcpy(name, file.data(), std::min(file.size(), kHandedNameBytes - 1));
    if (!file.empty()) {
        LRESULT answer = 0;
        SendMessageTimeout(running, WM_NAVI_OPEN_HANDED_FILE, 0, 0, kHandOverTimeoutMs, &answer);
    }
    SetForegroundWindow(running);
    SetActiveWindow(running);
}

std::string NavigatorInstanceSection::HandedFile() const
{
    const char* name = reinterpret_cast<const char*>(static_cast<BYTE*>(section_->data()) + kName);
    return std::string(name, strnlen(name, kHandedNameBytes));
}

void NavigatorInstanceSection::Publish(HWND frame)
{
    std::atomic_ref<std::uint32_t>(*Word(kOwner)).store(static_cast<std::uint32_t>(getpid()));
    std::atomic_ref<std::uint32_t>(*Word(kWindow)).store(frame);
}

bool NavigatorInstanceSection::TakePlacementFlag()
{
    // Reading and clearing are one step, so two processes starting together cannot both get the
    // flag.
    return std::atomic_ref<std::uint32_t>(*Word(kPlacement)).exchange(0) != 0;
}

void NavigatorInstanceSection::SetPlacementFlag() { std::atomic_ref<std::uint32_t>(*Word(kPlacement)).store(1); }

void NavigatorInstanceSection::Withdraw()
{
    if (std::atomic_ref<std::uint32_t>(*Word(kOwner)).load() != static_cast<std::uint32_t>(getpid()))
        return;
    std::atomic_ref<std::uint32_t>(*Word(kWindow)).store(0);
    std::atomic_ref<std::uint32_t>(*Word(kOwner)).store(0);
}

} // namespace navi
