// The key-frame editor's logic, without a display: the curve being edited
// with its selected key, the preset table, and the graph drawn into an "RGB8"
// bitmap whose index bits are drawing planes.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "keyframe.h"
#include "lpxgui.h"

namespace lpxgui {

// Graph planes: bits of the "RGB8" index.
constexpr int kPlaneMinorGrid = 1;
constexpr int kPlaneMajorGrid = 2;
constexpr int kPlaneLabels = 4;
constexpr int kPlaneCurve = 16;
constexpr int kPlaneSelected = 32;

class KeyFrameEditor {
public:
    // Takes the curve to edit; a curve that breaks the editor's rules (from a
    // file or an older block) becomes the default curve.
    explicit KeyFrameEditor(KeyFrameCurve *curve);

    const KeyFrameCurve &Curve() const { return *curve_; }
    int Last() const { return curve_->lastKey; }
    int Selected() const { return curve_->selected; }
    int Time(int k) const { return KeyFrameTime(curve_->keys[k]); }
    int Progress(int k) const { return KeyFrameProgress(curve_->keys[k]); }
    int Shape(int k) const { return KeyFrameShapeOf(curve_->keys[k]); }

    void Select(int k);
    // Replaces the curve (a preset's), keeping the selection inside it.
    void Assign(const KeyFrameCurve &curve);
    // The first and the last key keep their time.
    bool TimeFixed() const { return Selected() == 0 || Selected() == Last(); }
    // Times the selected key may take.
    int MinTime() const;
    int MaxTime() const;
    // Fewer than 16 keys, not the last key, and a segment of 2 per mille or more.
    bool CanInsert() const;
    bool CanDelete() const { return !TimeFixed(); }

    void SetTime(int time);
    void SetProgress(int progress);
    void SetShape(int shape);
    void ToggleReverse();
    // A key after the selected one, half way along its segment; it becomes selected.
    bool Insert();
    // Deletes the selected key and selects the one before.
    bool Delete();

    // Graph geometry for a graph of w x h pixels.
    static int KeyX(int time, int w) { return (time * (w - 1) + 500) / 1000; }
    static int KeyY(int progress, int h) { return (h - 1) - (progress * (h - 1) + 500) / 1000; }
    // The key a press at (x, y) selects: one whose square lies within 3
    // pixels, else the one that starts the segment under x.
    int KeyAt(int x, int y, int w, int h) const;
    // Moves the selected key to the point, within its limits.
    void DragTo(int x, int y, int w, int h);

private:
    void SetKey(int k, int time, int progress, int shape);

    KeyFrameCurve *curve_;
};

// Same last key, reverse byte and keys: what makes a preset match a curve.
bool SameCurve(const KeyFrameCurve &a, const KeyFrameCurve &b);

// The presets offered on the key-frame page: six built-in curves, then the
// user's own, kept in the registry under their names.
class PresetTable {
public:
    static constexpr int kSlots = 20;

    // Built-ins, then the registry's presets in its order while there is room.
    // Stored curves that break the editor's rules are left out.
    void Fill();

    int Count() const { return static_cast<int>(entries_.size()); }
    bool Full() const { return Count() >= kSlots; }
    const std::string &Name(int entry) const { return entries_[entry].name; }
    int Slot(int entry) const { return entries_[entry].slot; }
    const KeyFrameCurve &CurveOf(int entry) const { return slots_[entries_[entry].slot]; }
    bool IsUserPreset(int entry) const { return Slot(entry) >= kBuiltInPresets; }

    // The first entry whose curve equals this one, or -1.
    int Match(const KeyFrameCurve &curve) const;
    // Stores the curve in the first free slot and the registry; the new
    // entry, or -1 when the name is empty or no slot is free.
    int Save(const std::string &name, const KeyFrameCurve &curve);
    // Frees the entry's slot and deletes its registry value.
    void Erase(int entry);

private:
    struct Entry {
        std::string name;
        int slot;
    };
    std::array<KeyFrameCurve, kSlots> slots_{};
    std::vector<Entry> entries_;
};

// Sets the graph's palette and draws the 10 x 10 grid and the axis labels.
void DrawGraphGrid(ZrBmp *graph);
// Redraws the curve planes: keys as 5 x 5 squares, segments by their shapes,
// the selected key and its segment in the selection plane.
void DrawGraphCurve(MyBmp *graph, const KeyFrameCurve &curve);

} // namespace lpxgui
