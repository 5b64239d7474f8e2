// What the "QuickTime Setup" dialog decides, without a display: the output
// size lists and the coupling of width and height by the aspect, the two
// track switches (one always stays on) and the start of the export.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace expmoov {

class SetupModel {
public:
    SetupModel(bool pal, bool wide, int height, std::string path);

    // The lists' entries for the current switches.
    std::vector<int> WidthList() const;
    std::vector<int> HeightList() const;

    // A width or height typed into its list's edit field.
    void TypeWidth(int width);
    void TypeHeight(int height);
    // Leaving an edit field: values below 1 become 1; that dimension is the
    // last edited.
    void LeaveWidth();
    void LeaveHeight();
    // Choosing entry index in either list selects the same position in both.
    void ChooseEntry(int index);

    void ClickFixedAspect();
    void ClickSquarePixel();
    bool SquarePixelEnabled() const { return fixedAspect_; }
    // false (and nothing changed) when the other track is off.
    bool ToggleVideo();
    bool ToggleSound();

    // Begin export: when the file exists, replace asks the user (with the
    // path); false when the user declines, and the dialog stays open.
    bool BeginExport(const std::function<bool(const std::string& path)>& replace);

    std::string path;
    int width = 720;
    int height;
    bool fixedAspect = true;
    bool squarePixel = false;
    bool video = true;
    bool sound = true;
    bool replaceExisting = false; // set when the user agreed to replace the file

private:
    // The pixel aspect (a, b) of the standard and mode, (1, 1) without square pixels.
    int A() const { return squarePixel ? a_ : 1; }
    int B() const { return squarePixel ? b_ : 1; }

    int recordHeight_;
    int a_;
    int b_;
    bool fixedAspect_ = true;
    bool lastWidth_ = false; // the last edited dimension: height at first
};

// The project file name with its extension replaced by ".mov".
std::string MoviePath(const std::string& project);

// The progress of the export's two parts (0 to 8192 each) and the texts the
// progress dialog shows from them.
struct Progress {
    static constexpr long long kWhole = 8192;
    static int Percent(long long part) { return static_cast<int>((part * 100 + 4096) / kWhole); }
    // "hh:mm:ss".
    static std::string Clock(long long milliseconds);
    // After ten seconds, the time left at the pace of the slower enabled
    // part; empty before, or while nothing has progressed.
    static std::string Remaining(long long elapsedMs, long long video, long long sound, bool videoOn, bool soundOn);
};

} // namespace expmoov
