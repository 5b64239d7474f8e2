// The deck panel's index-point commands without a display: CHANGE THUMBNAIL
// (504), SET AS IN POINT (505), SET AS OUT POINT (506) and APPLY NEW SETTING
// (507). IN and OUT are taken from grabbed tape points into a pending entry
// (its picture and date are the IN point's; the OUT point keeps its own),
// exchanged when they come in the wrong order, and then written into the
// selected entry or added as a new one, each change with its undo snapshot.
#pragma once

#include "konavi/indexedit.h"

#include <functional>
#include <string>

namespace navi {

// The list's total: the sum over the entries of OUT - IN + 1 frames, as
// "%04d:%02d:%02d%c%02d" (';' before the frames in drop-frame).
std::string TotalDurationText(const tapeindex::TapeIndex& index, bool pal, bool dropFrame);

class InOutEditor {
public:
    // grab: the frame under the heads into the entry (picture, and with
    // readDate its recording date), making the entry's data when it has
    // none: its frame number, or -1 / -2 on failure.
    using Grab = std::function<LONG(tapeindex::IndexEntry& entry, bool readDate)>;

    InOutEditor(tapeindex::TapeIndex& index, IndexListModel& list, IndexEditor& editor, bool pal, bool dropFrame);

    // The view's selection handling: a current row loads its IN and OUT.
    void SelectionRefreshed();
    void SetDropFrame(bool on) { dropFrame_ = on; }

    // The commands; each returns the grab's result (or 0 for 507). A row
    // changed in place is reported through refreshRow, the list and total
    // through changed.
    LONG ChangeThumbnail(const Grab& grab);
    LONG SetIn(const Grab& grab);
    LONG SetOut(const Grab& grab);
    void Apply();

    bool InSet() const { return inSet_; }
    bool OutSet() const { return outSet_; }
    const tapeindex::IndexEntry& Pending() const { return pending_; }
    LONG OutRecordingTime() const { return outPoint_.recordingTime; }
    const std::string& InText() const { return inText_; }
    const std::string& OutText() const { return outText_; }

    std::function<void(IndexListItem* row)> refreshRow;
    std::function<void()> changed;

private:
    // What the OUT point keeps of its own frame.
    struct PointData {
        LONG recordingTime = 0;
        DWORD dateValid = 0;
        std::vector<BYTE> jpeg;
        tapeindex::DisplayBitmap display;
    };
    static PointData DataOf(const tapeindex::IndexEntry& entry);
    static void Give(const PointData& point, tapeindex::IndexEntry& entry);
    LONG Frame(const CTimeCode& tc) const;
    std::string Text(const CTimeCode& tc) const;
    std::string Placeholder() const;
    tapeindex::IndexEntry* EntryOf(const CIndexData* data);
    void LoadFromSelection();
    enum class End { in, out };
    // SET AS IN / OUT POINT: the grabbed point becomes that end, or the
    // other one when it lies on the other end's far side.
    LONG SetPoint(End end, const Grab& grab);
    // The pending entry's ends: a time code with the data of its frame.
    void TakeIn(const CTimeCode& t, const PointData& data);
    void TakeOut(const CTimeCode& t, PointData data);
    void MoveInToOut();
    void MoveOutToIn();
    // Grabs a new point: its frame number, with IN = OUT = its time code.
    LONG GrabPoint(const Grab& grab, tapeindex::IndexEntry& point);
    void AddPending();
    void Done(); // placeholders, both points cleared, no selection
    void Finish(IndexListItem* row);

    tapeindex::TapeIndex& index_;
    IndexListModel& list_;
    IndexEditor& editor_;
    bool pal_, dropFrame_;
    bool inSet_ = false, outSet_ = false, takeSelection_ = false, fromSelection_ = false;
    tapeindex::IndexEntry pending_;
    PointData outPoint_;
    std::string inText_, outText_;
};

} // namespace navi
