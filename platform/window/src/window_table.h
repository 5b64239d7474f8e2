// The user's window handles: one table in a shared section, so that every
// process hands out handles that no other process uses, finds windows of the
// others by class, and learns which process owns a handle.
#pragma once

#include "platform/shm.h"
#include "platform/wintypes.h"

#include <cstdint>
#include <memory>
#include <string>

struct WindowOwner {
    std::uint32_t pid = 0;
    std::uint64_t start_time = 0;

    bool operator==(const WindowOwner&) const = default;
    bool Alive() const;
};

class WindowTable {
public:
    static constexpr std::size_t kClassBytes = 64;
    static constexpr std::size_t kTitleBytes = 248;

    // nullptr (last error set) when the runtime folder is unusable.
    static std::unique_ptr<WindowTable> Open();

    // 0 when the table is full of live windows or cannot be locked.
    HWND Add(const std::string& class_name, const std::string& title, const WindowOwner& owner);
    void Remove(HWND hwnd);
    // The owner of a handle in use; false for a free or never-used handle.
    bool Owner(HWND hwnd, WindowOwner* owner);
    // A live match, newest first; frees the slots of dead owners it meets.
    HWND Find(const char* class_name, const char* title);
    // Frees every slot of an owner that has ended.
    void RemoveOwner(const WindowOwner& owner);

private:
    struct Header;
    struct Slot;
    class Locked;

    explicit WindowTable(std::unique_ptr<SharedSection> section) : section_(std::move(section)) {}
    Header* header() const;
    Slot* slot(std::size_t index) const;

    std::unique_ptr<SharedSection> section_;
};
