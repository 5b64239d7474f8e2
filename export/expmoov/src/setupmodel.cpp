/*
 * Holds the arithmetic and rules behind the export settings and the progress texts, free of any
 * window code. The model starts from the video standard and the record's height; typing one
 * dimension derives the other while the aspect is fixed, and leaving a field decides which one
 * later recalculations start from. BeginExport comes last and settles whether an existing file may
 * be replaced. All sizes are whole numbers, rounded down.
 */
#include "expmoov/setupmodel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

namespace expmoov {

// a_ / b_ is the width of a pixel relative to its height: 720 x 8 / 9 = 640 for NTSC, 720 x 64 /
// 45 = 1024 for wide PAL.
SetupModel::SetupModel(bool pal, bool wide, int h, std::string p)
    : path(std::move(p)), height(h), recordHeight_(h), a_(pal ? (wide ? 64 : 16) : (wide ? 32 : 8)),
      b_(pal ? (wide ? 45 : 15) : (wide ? 27 : 9))
{
}

// Entry by entry these pair with HeightList, and ChooseEntry uses one index for both, so the two
// must keep the same fractions in the same order.
std::vector<int> SetupModel::WidthList() const
{
    const int w = 720 * A() / B();
    return {w, 2 * 720 * A() / B() / 3, w / 2, w / 3, w / 4, w / 5, w / 6};
}

std::vector<int> SetupModel::HeightList() const
{
    const int h = recordHeight_;
    return {h, 2 * h / 3, h / 2, h / 3, h / 4, h / 5, h / 6};
}

void SetupModel::TypeWidth(int w)
{
    width = w;
    if (fixedAspect)
        height = std::max(1, squarePixel ? b_ * w * recordHeight_ / 720 / a_ : w * recordHeight_ / 720);
}

// The inverse of TypeWidth; it divides by the record's height, which must not be 0. With square
// NTSC pixels 240 gives 240 x 8 x 720 / 480 / 9 = 320.
void SetupModel::TypeHeight(int h)
{
    height = h;
    if (fixedAspect)
        width = std::max(1, squarePixel ? h * a_ * 720 / recordHeight_ / b_ : h * 720 / recordHeight_);
}

// Typing may leave 0 or less in the field; only leaving it raises the value to 1 and makes the
// width the basis for ClickSquarePixel.
void SetupModel::LeaveWidth()
{
    width = std::max(1, width);
    lastWidth_ = true;
}

void SetupModel::LeaveHeight()
{
    height = std::max(1, height);
    lastWidth_ = false;
}

void SetupModel::ChooseEntry(int index)
{
    const std::vector<int> widths = WidthList();
    const std::vector<int> heights = HeightList();
    if (index < 0 || index >= static_cast<int>(widths.size()))
        return;
    width = widths[static_cast<std::size_t>(index)];
    height = heights[static_cast<std::size_t>(index)];
}

void SetupModel::ClickFixedAspect()
{
    fixedAspect = !fixedAspect;
    fixedAspect_ = fixedAspect;
}

void SetupModel::ClickSquarePixel()
{
    if (!fixedAspect_)
        return;
    squarePixel = !squarePixel;
    if (lastWidth_)
        TypeWidth(width);
    else
        TypeHeight(height);
}

bool SetupModel::ToggleVideo()
{
    if (video && !sound)
        return false;
    video = !video;
    return true;
}

bool SetupModel::ToggleSound()
{
    if (sound && !video)
        return false;
    sound = !sound;
    return true;
}

// The question is put only if the path exists, and a refusal leaves replaceExisting false. Any
// failure of stat counts as no file.
bool SetupModel::BeginExport(const std::function<bool(const std::string&)>& replace)
{
    struct stat st;
    replaceExisting = false;
    if (stat(path.c_str(), &st) == 0) {
        if (!replace(path))
            return false;
        replaceExisting = true;
    }
    return true;
}

// Only a dot after the last separator starts an extension, so a dot in a directory name is left
// alone; a.b.dvc becomes a.b.mov.
std::string MoviePath(const std::string& project)
{
    const std::size_t name = project.find_last_of("/\\");
    const std::size_t dot = project.rfind('.');
    const bool hasExtension = dot != std::string::npos && (name == std::string::npos || dot > name);
    return (hasExtension ? project.substr(0, dot) : project) + ".mov";
}

std::string Progress::Clock(long long ms)
{
    const long long seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Scales the elapsed time by what is left over what is done, taking the slower track when both are
// on. Nothing is estimated in the first ten seconds or at zero progress, which would divide by
// zero.
std::string Progress::Remaining(long long elapsedMs, long long video, long long sound, bool videoOn, bool soundOn)
{
    const long long p = videoOn && soundOn ? std::min(video, sound) : videoOn ? video : sound;
    if (elapsedMs <= 9999 || p <= 0)
        return {};
    return Clock(elapsedMs * (kWhole - p) / p);
}

} // namespace expmoov
