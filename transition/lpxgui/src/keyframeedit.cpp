/*
 * Edits a key-frame curve in place, manages the built-in and stored presets, and draws a curve as
 * a graph. KeyFrameEditor works on the caller's curve and turns mouse positions into key changes,
 * while PresetTable mirrors the user's presets in the registry. DrawGraphGrid sets the palette and
 * the fixed background and has to run first; DrawGraphCurve then replaces only the curve's own bit
 * planes and can be repeated after each change. Hit testing and drawing share KeyX and KeyY, so a
 * key is found where it is drawn.
 */
#include "keyframeedit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "regvalues.h"

namespace lpxgui {

// The curve belongs to the caller and must outlive the editor. An invalid one is overwritten with
// the default right here.
KeyFrameEditor::KeyFrameEditor(KeyFrameCurve *curve) : curve_(curve)
{
    if (!LpxIsValidKeyFrameCurve(curve_))
        *curve_ = DefaultKeyFrameCurve();
    // The validity check does not cover selected, so it is limited separately.
    curve_->selected = static_cast<std::uint8_t>(std::min<int>(curve_->selected, curve_->lastKey));
}

void KeyFrameEditor::Select(int k)
{
    curve_->selected = static_cast<std::uint8_t>(std::clamp(k, 0, Last()));
}

void KeyFrameEditor::Assign(const KeyFrameCurve &curve)
{
    *curve_ = curve;
    Select(curve_->selected);
}

// Keeps the selected key at least one unit after its predecessor, as MaxTime keeps it before its
// successor. Between keys at 200 and 500 the range is 201 to 499; a fixed key gets its own time as
// both limits.
int KeyFrameEditor::MinTime() const
{
    const int s = Selected();
    return TimeFixed() ? Time(s) : Time(s - 1) + 1;
}

int KeyFrameEditor::MaxTime() const
{
    const int s = Selected();
    return TimeFixed() ? Time(s) : Time(s + 1) - 1;
}

// A gap of at least 2 leaves a whole number strictly between the two times: 500 and 502 allow 501,
// while 500 and 501 allow nothing.
bool KeyFrameEditor::CanInsert() const
{
    const int s = Selected();
    return Last() < KEYFRAME_MAX_KEYS - 1 && s < Last() && Time(s + 1) - Time(s) >= 2;
}

void KeyFrameEditor::SetKey(int k, int time, int progress, int shape)
{
    curve_->keys[k] = MakeKeyFrameKey(time, progress, shape);
}

void KeyFrameEditor::SetTime(int time)
{
    const int s = Selected();
    SetKey(s, std::clamp(time, MinTime(), MaxTime()), Progress(s), Shape(s));
}

void KeyFrameEditor::SetProgress(int progress)
{
    const int s = Selected();
    SetKey(s, Time(s), std::clamp(progress, 0, 1000), Shape(s));
}

void KeyFrameEditor::SetShape(int shape)
{
    const int s = Selected();
    SetKey(s, Time(s), Progress(s), std::clamp(shape, 0, static_cast<int>(KEYFRAME_DECELERATE)));
}

void KeyFrameEditor::ToggleReverse()
{
    curve_->flags ^= KEYFRAME_REVERSE;
}

bool KeyFrameEditor::Insert()
{
    if (!CanInsert())
        return false;
    const int s = Selected(), last = Last();
    // Runs from the top down so that no key is overwritten before it has been moved.
    for (int k = last; k > s; --k)
        curve_->keys[k + 1] = curve_->keys[k];
    // After the shift the old successor is at s + 2, so the new key lies midway between its
    // neighbours: 0/0 and 1000/1000 give 500/500. It takes over the shape of the segment it
    // splits.
    SetKey(s + 1, (Time(s) + Time(s + 2)) / 2, (Progress(s) + Progress(s + 2)) / 2, Shape(s));
    curve_->lastKey = static_cast<std::uint8_t>(last + 1);
    curve_->selected = static_cast<std::uint8_t>(s + 1);
    return true;
}

bool KeyFrameEditor::Delete()
{
    if (!CanDelete())
        return false;
    const int s = Selected(), last = Last();
    for (int k = s; k < last; ++k)
        curve_->keys[k] = curve_->keys[k + 1];
    // Clears the vacated key so that no old data is stored with the curve.
    curve_->keys[last] = 0;
    curve_->lastKey = static_cast<std::uint8_t>(last - 1);
    // Relies on CanDelete refusing the first key, for which s - 1 would be negative.
    curve_->selected = static_cast<std::uint8_t>(s - 1);
    return true;
}

// A key within 3 pixels in both directions wins, the lowest index first. Otherwise the result is
// the key that starts the segment under x, found by counting the later keys at or left of x.
int KeyFrameEditor::KeyAt(int x, int y, int w, int h) const
{
    for (int k = 0; k <= Last(); ++k)
        if (std::abs(KeyX(Time(k), w) - x) <= 3 && std::abs(KeyY(Progress(k), h) - y) <= 3)
            return k;
    int k = 0;
    for (int i = 1; i <= Last(); ++i)
        k += KeyX(Time(i), w) <= x ? 1 : 0;
    return k;
}

// Converts pixels to per mille, rounded to nearest: at width 201, x = 50 gives (50000 + 100) / 200
// = 250. y grows downwards, so the top row is 1000. Positions outside the graph are limited by the
// setters.
void KeyFrameEditor::DragTo(int x, int y, int w, int h)
{
    const int sw = std::max(w - 1, 1), sh = std::max(h - 1, 1);
    SetTime((x * 1000 + sw / 2) / sw);
    SetProgress(((sh - y) * 1000 + sh / 2) / sh);
}

// Ignores the selected key and the unused key slots, so selecting another key does not stop a
// curve from matching its preset.
bool SameCurve(const KeyFrameCurve &a, const KeyFrameCurve &b)
{
    if (a.lastKey != b.lastKey || a.flags != b.flags)
        return false;
    const int last = std::min<int>(a.lastKey, KEYFRAME_MAX_KEYS - 1);
    return std::equal(a.keys, a.keys + last + 1, b.keys);
}

// Rebuilds the table with the built-ins first, so entries and slots below kBuiltInPresets are
// always theirs.
void PresetTable::Fill()
{
    slots_ = {};
    entries_.clear();
    const auto &builtIns = BuiltInPresets();
    for (int i = 0; i < kBuiltInPresets; ++i) {
        slots_[i] = builtIns[i].curve;
        entries_.push_back({builtIns[i].name, i});
    }
    std::string name;
    // The index also advances past values that are skipped, since it counts registry values and
    // not presets.
    for (int index = 0; !Full() && RegEnumValueName(HKEY_LOCAL_MACHINE, kKeyFramePresetKey, index, name); ++index) {
        std::uint8_t bytes[kCurveBytes];
        if (RegReadValue(HKEY_LOCAL_MACHINE, kKeyFramePresetKey, name, bytes, sizeof bytes) != sizeof bytes)
            continue;
        // A stored curve is used only when it keeps the editor's rules.
        const KeyFrameCurve curve = CurveFromBytes(bytes);
        if (!LpxIsValidKeyFrameCurve(&curve))
            continue;
        const int slot = Count();
        slots_[slot] = curve;
        entries_.push_back({name, slot});
    }
}

int PresetTable::Match(const KeyFrameCurve &curve) const
{
    for (int e = 0; e < Count(); ++e)
        if (SameCurve(CurveOf(e), curve))
            return e;
    return -1;
}

// Returns the new entry's index, or -1 for an empty name or a full table. A lastKey of 0 marks a
// free slot, which no valid curve has. Slots freed by Erase are reused while entries are appended,
// so the two orders can differ.
int PresetTable::Save(const std::string &name, const KeyFrameCurve &curve)
{
    if (name.empty())
        return -1;
    int slot = kBuiltInPresets;
    while (slot < kSlots && slots_[slot].lastKey != 0)
        ++slot;
    if (slot >= kSlots || Full())
        return -1;
    slots_[slot] = curve;
    const auto bytes = CurveToBytes(curve);
    RegWriteValue(HKEY_LOCAL_MACHINE, kKeyFramePresetKey, name, bytes.data(), bytes.size());
    entries_.push_back({name, slot});
    return Count() - 1;
}

void PresetTable::Erase(int entry)
{
    if (entry < 0 || entry >= Count() || !IsUserPreset(entry))
        return;
    slots_[Slot(entry)].lastKey = 0;
    // Must come before the entry is erased, because the name is read from it.
    RegDeleteValueAt(HKEY_LOCAL_MACHINE, kKeyFramePresetKey, Name(entry));
    entries_.erase(entries_.begin() + entry);
}

namespace {

// A palette index is a set of plane bits, and the order of the tests decides which plane shows on
// top. A pixel with both the curve and a grid bit gets the curve's grey.
DWORD PlaneColour(int index)
{
    if (index >= 128)
        return 0xFFFFFF;
    if (index >= 64 || index == 0)
        return 0;
    if (index & kPlaneSelected)
        return 0xFFFFFF;
    if (index & kPlaneCurve)
        return 0x808080;
    if (index & kPlaneLabels)
        return 0x00FF00;
    if (index & kPlaneMajorGrid)
        return 0x00A000;
    if (index & kPlaneMinorGrid)
        return 0x006000;
    return 0;
}

// Short strokes: (x0, y0, x1, y1) in a 5 x 7 cell.
struct Stroke {
    int x0, y0, x1, y1;
};

void DrawStrokes(MyBmp *graph, int left, int top, const Stroke *strokes, int count)
{
    for (int i = 0; i < count; ++i) {
        const Stroke &s = strokes[i];
        const int x0 = left + s.x0, y0 = top + s.y0, x1 = left + s.x1, y1 = top + s.y1;
        // A stroke that would leave the graph is dropped whole, not clipped.
        if (std::min(x0, x1) < 0 || std::max(x0, x1) >= graph->width || std::min(y0, y1) < 0 ||
            std::max(y0, y1) >= graph->height)
            continue;
        ZrBmpLine(graph, x0, y0, x1, y1, kPlaneLabels, ZRBMP_OR);
    }
}

// "P" (progress) up the left side, "T" (time) along the bottom.
constexpr Stroke kLetterP[] = {{0, 0, 0, 7}, {0, 0, 4, 0}, {4, 0, 4, 3}, {4, 3, 0, 3}};
constexpr Stroke kLetterT[] = {{0, 0, 5, 0}, {2, 0, 2, 7}};

void DrawSegment(MyBmp *graph, const KeyFrameCurve &curve, int k, int plane)
{
    const int w = graph->width, h = graph->height;
    const std::uint32_t k0 = curve.keys[k], k1 = curve.keys[k + 1];
    const int x0 = KeyFrameEditor::KeyX(KeyFrameTime(k0), w), y0 = KeyFrameEditor::KeyY(KeyFrameProgress(k0), h);
    const int x1 = KeyFrameEditor::KeyX(KeyFrameTime(k1), w), y1 = KeyFrameEditor::KeyY(KeyFrameProgress(k1), h);
    // A segment within one pixel column is drawn as a plain line, which also keeps SegmentProgress
    // from dividing by zero.
    if (KeyFrameShapeOf(k0) == KEYFRAME_LINEAR || x0 == x1) {
        ZrBmpLine(graph, x0, y0, x1, y1, plane, ZRBMP_OR);
        return;
    }
    int px = x0, py = y0;
    for (int x = x0 + 1; x <= x1; ++x) {
        const double progress = SegmentProgress(k0, k1, x - x0, x1 - x0);
        const int y = std::clamp(KeyFrameEditor::KeyY(static_cast<int>(progress + 0.5), h), 0, h - 1);
        // Joining each column to the previous one leaves no gaps where the curve is steep.
        ZrBmpLine(graph, px, py, x, y, plane, ZRBMP_OR);
        px = x;
        py = y;
    }
}

} // namespace

void DrawGraphGrid(ZrBmp *graph)
{
    for (int i = 0; i < 256; ++i)
        ZrBmpSetPalette(graph, i, PlaneColour(i));
    ZrBmpClear(graph, 0);
    const int w = graph->width, h = graph->height;
    for (int i = 0; i <= 10; ++i) {
        const int plane = (i % 5 == 0) ? kPlaneMajorGrid : kPlaneMinorGrid;
        const int y = (h - 1) - (5 + i * (h - 1)) / 10;
        const int x = (5 + i * (w - 1)) / 10;
        ZrBmpLine(graph, 0, y, w - 1, y, plane, ZRBMP_OR);
        // Sets the line's end pixel explicitly; with OR it does not matter if it is already set.
        ZrBmpRect(graph, w - 1, y, 1, 1, plane, ZRBMP_OR);
        ZrBmpLine(graph, x, 0, x, h - 1, plane, ZRBMP_OR);
        ZrBmpRect(graph, x, h - 1, 1, 1, plane, ZRBMP_OR);
    }
    DrawStrokes(graph, 3, 3, kLetterP, std::size(kLetterP));
    DrawStrokes(graph, w - 9, h - 11, kLetterT, std::size(kLetterT));
}

void DrawGraphCurve(MyBmp *graph, const KeyFrameCurve &curve)
{
    // The AND clears only the curve and selection bits, so grid and labels survive without being
    // redrawn.
    ZrBmpRect(graph, 0, 0, graph->width, graph->height, 0xFF & ~(kPlaneCurve | kPlaneSelected), ZRBMP_AND);
    const int last = std::min<int>(curve.lastKey, KEYFRAME_MAX_KEYS - 1);
    // The selected key colours the segment that follows it; when the last key is selected, only
    // its marker shows it.
    for (int k = 0; k < last; ++k)
        DrawSegment(graph, curve, k, k == curve.selected ? kPlaneSelected : kPlaneCurve);
    for (int k = 0; k <= last; ++k) {
        const int x = KeyFrameEditor::KeyX(KeyFrameTime(curve.keys[k]), graph->width);
        const int y = KeyFrameEditor::KeyY(KeyFrameProgress(curve.keys[k]), graph->height);
        ZrBmpRect(graph, x - 2, y - 2, 5, 5, k == curve.selected ? kPlaneSelected : kPlaneCurve, ZRBMP_OR);
    }
}

} // namespace lpxgui
