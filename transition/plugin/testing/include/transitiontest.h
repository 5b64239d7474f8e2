// What the transition plug-ins' tests and benchmark share: a plug-in loaded
// from the "Effect" folder as a host loads it, pictures with pixels of their
// own, the editor's frame record, and settings dialogs driven from the test.
#pragma once

#include "platform/module.h"
#include "transitionplugin.h"
#include "zrcommon.h"

#include <functional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

namespace kova::transition_test {

class Plugin {
public:
    // "slide" loads "Effect\slide.dll" beside the program.
    explicit Plugin(const std::string& name);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool Loaded() const { return entry_ != nullptr; }
    int Call(int variant, int code, void* data = nullptr) const;
    // Code 1 for variant 0, 1, ... until it gives 0.
    std::vector<std::string> Names() const;
    // Codes 10 and 11.
    std::vector<BYTE> Block(int variant) const;
    // Code 12 with the bytes.
    int SetBlock(int variant, std::vector<BYTE> block) const;

private:
    HMODULE module_ = nullptr;
    FunctionControlFn entry_ = nullptr;
};

// A picture and its pixels.
class Picture {
public:
    Picture(int width, int height, DWORD fourcc, int fieldMode = 0);
    Picture(const Picture& other);
    Picture& operator=(const Picture& other) = delete;

    MyBmp* Bmp() { return &header_; }
    int Width() const { return header_.width; }
    int Height() const { return header_.height; }
    BYTE* Line(int y) { return pixels_.data() + static_cast<std::size_t>(y) * header_.stride; }
    const BYTE* Line(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * header_.stride; }
    const std::vector<BYTE>& Bytes() const { return pixels_; }

    // "YUY2": every pair Y, U, Y, V.
    void FillYuy2(BYTE y, BYTE u, BYTE v);
    // "YUY2": distinct luma for every pixel of a line, from seed (so that a
    // moved part of a picture can be found by its values).
    void FillYuy2Ramp(int seed);
    int Luma(int x, int y) const;
    // "RGBQ": 0x00RRGGBB.
    void FillRgb(DWORD rgb);
    DWORD Rgb(int x, int y) const;

private:
    MyBmp header_;
    std::vector<BYTE> pixels_;
};

// The editor's frame for a transition of `total` frames of a 720 x 480
// (NTSC) or 720 x 576 (PAL) picture: safe area centred, its pixel aspect,
// nominal and reference size of the picture, the standard's frame rate.
void EditorFrame(TransitionFrame& frame, int lines, int total, MyBmp* a = nullptr, MyBmp* b = nullptr,
                 MyBmp* output = nullptr);
constexpr int kSafeLeft = 36; // the editor's safe area: 648 x (lines - 48)
constexpr int kSafeTop = 24;

// Runs run() and, once a modal dialog is up, drive(dialog) from the event
// loop; drive must close it. run's result.
int DriveModal(const std::function<int()>& run, const std::function<void(QDialog*)>& drive);

// Runs code 21 and, once the dialog is up, drive(dialog) from the event loop;
// drive must close it. The code's result.
int RunSetup(const Plugin& plugin, int variant, TransitionFrame& frame, const std::function<void(QDialog*)>& drive);

// Processes events until the condition holds (at most 30 s).
bool PumpUntil(const std::function<bool()>& condition);

// The widget as a PNG in the build's test-output folder; the path.
std::string SaveScreenshot(QWidget* widget, const std::string& name);

} // namespace kova::transition_test
