#include "window_table.h"

#include "platform/lasterror.h"
#include "platform/sharedlock.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <random>
#include <utility>

// Section layout, the same in every process of the user:
//   header  64 bytes: lock word, reserved, creation counter
//   slots   1024 x 344 bytes
// A handle is (serial << 10) | slot index. The serial goes up each time the
// slot is reused, so a stale handle kept in shared memory never names a newer
// window; it stops short of the value that would make the handle 0xFFFFFFFF,
// which callers store to mean "being started".
struct WindowTable::Header {
    std::uint32_t lock;
    std::uint32_t reserved;
    std::uint64_t created_count;
    std::uint8_t unused[48];
};

struct WindowTable::Slot {
    std::uint32_t handle; // 0 when free
    std::uint32_t serial; // of the last handle this slot gave out
    std::uint32_t pid;
    std::uint32_t reserved;
    std::uint64_t start_time;
    std::uint64_t created;
    char class_name[kClassBytes];
    char title[kTitleBytes];
};

namespace {

constexpr std::size_t kSlotBits = 10;
constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;
constexpr std::uint32_t kMaxSerial = (std::uint32_t{1} << (32 - kSlotBits)) - 2;
constexpr std::uint32_t kLockTimeoutMs = 10000;

bool same_text(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
    }
    return *a == *b;
}

// Copies text into a fixed field, cut at a character boundary of UTF-8.
void copy_field(char* field, std::size_t bytes, const std::string& text)
{
    std::size_t n = text.size();
    if (n > bytes - 1) {
        n = bytes - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memset(field, 0, bytes);
    std::memcpy(field, text.data(), n);
}

} // namespace

bool WindowOwner::Alive() const { return ProcessIsAlive(pid, start_time); }

// The table's lock for one operation. A process that died holding it left at
// most one slot half-written, which the liveness checks then free.
class WindowTable::Locked {
public:
    explicit Locked(WindowTable& table) : word_(&table.header()->lock)
    {
        held_ = SharedLockAcquire(word_, kLockTimeoutMs) != SharedLockResult::TimedOut;
        if (!held_)
            SetLastError(ERROR_TIMEOUT);
    }
    ~Locked()
    {
        if (held_)
            SharedLockRelease(word_);
    }
    explicit operator bool() const { return held_; }

private:
    std::uint32_t* word_;
    bool held_;
};

std::unique_ptr<WindowTable> WindowTable::Open()
{
    static_assert(sizeof(Header) == 64 && sizeof(Slot) == 344 && offsetof(Slot, class_name) == 32);
    // Serials start at random, so that a handle still stored somewhere from
    // an earlier session of the table is unlikely to name a window of this one.
    auto seed = [](void* data) {
        std::random_device random;
        std::uniform_int_distribution<std::uint32_t> serial(0, kMaxSerial - 1);
        auto* slots = reinterpret_cast<Slot*>(static_cast<char*>(data) + sizeof(Header));
        for (std::size_t i = 0; i < kSlotCount; ++i)
            slots[i].serial = serial(random);
    };
    auto section = SharedSection::Open("windows", sizeof(Header) + kSlotCount * sizeof(Slot), seed);
    if (!section)
        return nullptr;
    return std::unique_ptr<WindowTable>(new WindowTable(std::move(section)));
}

WindowTable::Header* WindowTable::header() const { return static_cast<Header*>(section_->data()); }

WindowTable::Slot* WindowTable::slot(std::size_t index) const
{
    return reinterpret_cast<Slot*>(static_cast<char*>(section_->data()) + sizeof(Header)) + index;
}

HWND WindowTable::Add(const std::string& class_name, const std::string& title, const WindowOwner& owner)
{
    Locked lock(*this);
    if (!lock)
        return 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < kSlotCount; ++i) {
            Slot* s = slot(i);
            if (s->handle != 0)
                continue;
            s->serial = s->serial >= kMaxSerial ? 1 : s->serial + 1;
            s->pid = owner.pid;
            s->start_time = owner.start_time;
            s->created = ++header()->created_count;
            copy_field(s->class_name, kClassBytes, class_name);
            copy_field(s->title, kTitleBytes, title);
            s->handle = (s->serial << kSlotBits) | static_cast<std::uint32_t>(i);
            return s->handle;
        }
        // Full: take back the slots of processes that ended without freeing them.
        std::map<std::pair<std::uint32_t, std::uint64_t>, bool> alive;
        for (std::size_t i = 0; i < kSlotCount; ++i) {
            Slot* s = slot(i);
            if (s->handle == 0)
                continue;
            auto [it, fresh] = alive.try_emplace({s->pid, s->start_time}, false);
            if (fresh)
                it->second = WindowOwner{s->pid, s->start_time}.Alive();
            if (!it->second)
                s->handle = 0;
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

void WindowTable::Remove(HWND hwnd)
{
    Locked lock(*this);
    Slot* s = slot(hwnd & (kSlotCount - 1));
    if (lock && hwnd != 0 && s->handle == hwnd)
        s->handle = 0;
}

bool WindowTable::Owner(HWND hwnd, WindowOwner* owner)
{
    Locked lock(*this);
    Slot* s = slot(hwnd & (kSlotCount - 1));
    if (!lock || hwnd == 0 || s->handle != hwnd)
        return false;
    *owner = WindowOwner{s->pid, s->start_time};
    return true;
}

HWND WindowTable::Find(const char* class_name, const char* title)
{
    Locked lock(*this);
    if (!lock)
        return 0;
    for (;;) {
        Slot* best = nullptr;
        for (std::size_t i = 0; i < kSlotCount; ++i) {
            Slot* s = slot(i);
            if (s->handle == 0 || (class_name && !same_text(s->class_name, class_name)) ||
                (title && !same_text(s->title, title)))
                continue;
            if (!best || s->created > best->created)
                best = s;
        }
        if (!best)
            return 0;
        if (WindowOwner{best->pid, best->start_time}.Alive())
            return best->handle;
        best->handle = 0;
    }
}

void WindowTable::RemoveOwner(const WindowOwner& owner)
{
    Locked lock(*this);
    if (!lock)
        return;
    for (std::size_t i = 0; i < kSlotCount; ++i) {
        Slot* s = slot(i);
        if (s->handle != 0 && s->pid == owner.pid && s->start_time == owner.start_time)
            s->handle = 0;
    }
}
