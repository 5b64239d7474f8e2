// Command routing without a display: menus, accelerators, tool bars and the
// private WM_COMMAND numbers all arrive as one command id; an update step
// asks the same targets whether a command is enabled, checked or relabelled.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// What the update step decides for one command. A command nobody handles is
// disabled, as the user could not run it.
struct CmdUi {
    int id = 0;
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> text; // UTF-8; unset: keep the text

    void Enable(bool on = true) { enabled = on; }
    void SetCheck(bool on = true) { checked = on; }
    void SetText(std::string t) { text = std::move(t); }
};

// One command target (an application, frame, document or view). Targets
// chain: a command the first does not handle goes to the next.
class CommandRouter {
public:
    using Handler = std::function<void(int id)>;
    using UpdateHandler = std::function<void(CmdUi&)>;

    void On(int id, std::function<void()> handler);
    void OnRange(int first, int last, Handler handler);
    void OnUpdate(int id, UpdateHandler handler);
    void OnUpdateRange(int first, int last, UpdateHandler handler);
    // The target asked after this one (not owned; null ends the chain).
    void SetNext(const CommandRouter* next) { next_ = next; }

    // Runs the first handler of the chain; false when none handles id.
    bool Route(int id) const;
    bool Handles(int id) const;
    // The update step: enabled when some target handles the command, then
    // that target's update handler (if any) decides.
    CmdUi Update(int id) const;

private:
    struct Range {
        int first, last;
        Handler handler;
    };
    struct UpdateRange {
        int first, last;
        UpdateHandler handler;
    };
    const Handler* FindHandler(int id) const;
    const UpdateHandler* FindUpdate(int id) const;

    std::vector<Range> handlers_;
    std::vector<UpdateRange> updates_;
    const CommandRouter* next_ = nullptr;
};

// Accelerator modifiers, as the original's accelerator tables give them.
inline constexpr int FSHIFT = 0x04;
inline constexpr int FCONTROL = 0x08;
inline constexpr int FALT = 0x10;

// key: a Qt::Key value; modifiers: FSHIFT | FCONTROL | FALT, matched exactly.
struct UiAccel {
    int key;
    int modifiers;
    int id;
};

class AcceleratorTable {
public:
    AcceleratorTable() = default;
    AcceleratorTable(const UiAccel* entries, int count) : entries_(entries, entries + count) {}
    template <int N>
    AcceleratorTable(const UiAccel (&entries)[N]) : entries_(entries, entries + N) {}

    // The command of the key with exactly these modifiers; 0 when none.
    int Find(int key, int modifiers) const;
    bool Empty() const { return entries_.empty(); }
    const std::vector<UiAccel>& Entries() const { return entries_; }

private:
    std::vector<UiAccel> entries_;
};

// An up-down control's acceleration: after nSec seconds of holding, each
// step moves by nInc.
struct UDACCEL {
    unsigned nSec;
    unsigned nInc;
};

class SpinAcceleration {
public:
    SpinAcceleration() = default;
    explicit SpinAcceleration(std::vector<UDACCEL> table) : table_(std::move(table)) {}
    // The step after holding for heldMs: the entry with the largest nSec
    // not above the held seconds; 1 without a table.
    int Increment(long heldMs) const;
    const std::vector<UDACCEL>& Table() const { return table_; }

private:
    std::vector<UDACCEL> table_;
};

} // namespace ui
