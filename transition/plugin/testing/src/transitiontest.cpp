/*
 * Plays the host's side for transition plug-ins: it loads a library, passes every request through
 * its single entry point, and supplies the pictures and frame record a render needs. Plugin owns
 * the module handle and Picture owns its pixels, with a bitmap header pointing into them. The
 * dialog helpers rely on the Qt event loop: a timer waits for the modal dialog to show while the
 * call that opened it is still blocking.
 */
#include "transitiontest.h"

#include "transitionframe.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

#include <cstring>

namespace kova::transition_test {

Plugin::Plugin(const std::string& name)
{
    // A missing library or export leaves entry_ null, which Loaded() reports; Call does not check
    // it, so callers must ask first.
    module_ = LoadLibrary(("Effect\\" + name + ".dll").c_str());
    if (module_)
        entry_ = reinterpret_cast<FunctionControlFn>(GetProcAddress(module_, "_FunctionControl@12"));
}

Plugin::~Plugin()
{
    if (module_)
        FreeLibrary(module_);
}

int Plugin::Call(int variant, int code, void* data) const
{
    return entry_(variant, code, data);
}

std::vector<std::string> Plugin::Names() const
{
    std::vector<std::string> names;
    for (int variant = 0;; ++variant) {
        char name[TRANSITION_NAME_SIZE] = {};
        // The first 0 ends the list, so a name's index is its variant number and the list's size
        // is the variant count.
        if (!Call(variant, FC_GET_NAME, name))
            return names;
        names.emplace_back(name);
    }
}

std::vector<BYTE> Plugin::Block(int variant) const
{
    // Code 10 has to come first, since its answer sizes the buffer that code 11 fills.
    std::vector<BYTE> block(static_cast<std::size_t>(Call(variant, FC_GET_PARAM_SIZE)));
    Call(variant, FC_GET_PARAMS, block.data());
    return block;
}

// The block is taken by value because Call needs a non-const pointer; the caller's bytes stay
// untouched.
int Plugin::SetBlock(int variant, std::vector<BYTE> block) const
{
    return Call(variant, FC_SET_PARAMS, block.data());
}

Picture::Picture(int width, int height, DWORD fourcc, int fieldMode)
{
    int bits = fourcc == FOURCC_RGBQ ? 32 : 16;
    // The stride is rounded up to a multiple of 4 bytes: 720 pixels at 16 bits give 1440, and 3
    // pixels give 8 rather than 6.
    header_ = { width, height, ((bits * width + 31) / 32) * 4, bits, nullptr, nullptr, fourcc, fieldMode };
    pixels_.assign(static_cast<std::size_t>(header_.stride) * height, 0);
    header_.pixels = pixels_.data();
}

Picture::Picture(const Picture& other)
    : header_(other.header_)
    , pixels_(other.pixels_)
{
    // The copied header still points at the other picture's pixels, so it is redirected to this
    // object's own vector.
    header_.pixels = pixels_.data();
}

void Picture::FillYuy2(BYTE y, BYTE u, BYTE v)
{
    for (int line = 0; line < Height(); ++line) {
        BYTE* p = Line(line);
        // Each step writes one pair of pixels; with an odd width the last column is left as it
        // was.
        for (int x = 0; x + 1 < Width(); x += 2, p += 4) {
            p[0] = y;
            p[1] = u;
            p[2] = y;
            p[3] = v;
        }
    }
}

void Picture::FillYuy2Ramp(int seed)
{
    for (int line = 0; line < Height(); ++line) {
        BYTE* p = Line(line);
        for (int x = 0; x < Width(); ++x) {
            p[2 * x] = static_cast<BYTE>(16 + (x + seed + line) % 220);
            p[2 * x + 1] = 128;
        }
    }
}

int Picture::Luma(int x, int y) const
{
    return Line(y)[2 * x];
}

void Picture::FillRgb(DWORD rgb)
{
    for (int line = 0; line < Height(); ++line) {
        auto* p = reinterpret_cast<DWORD*>(Line(line));
        for (int x = 0; x < Width(); ++x)
            p[x] = rgb;
    }
}

DWORD Picture::Rgb(int x, int y) const
{
    DWORD v;
    std::memcpy(&v, Line(y) + 4 * x, 4);
    // Dropping the top byte lets the result be compared directly with a 0x00RRGGBB value.
    return v & 0x00FFFFFFu;
}

void EditorFrame(TransitionFrame& f, int lines, int total, MyBmp* a, MyBmp* b, MyBmp* output)
{
    bool pal = lines == 576;
    // Resetting the record first leaves the parent, the fetch function and the current frame at
    // null or 0; callers set those they need.
    f = TransitionFrame {};
    f.safeLeft = kSafeLeft;
    f.safeTop = kSafeTop;
    f.safeWidth = 720 - 2 * kSafeLeft;
    f.safeHeight = lines - 2 * kSafeTop;
    f.aspectHeight = pal ? 15 : 9;
    f.aspectWidth = pal ? 16 : 8;
    f.total = total;
    f.a = a;
    f.b = b;
    f.output = output;
    f.nominalWidth = 720;
    f.nominalHeight = lines;
    f.referenceWidth = 720;
    f.referenceHeight = lines;
    // 30000 / 1001 is about 29.97 frames per second.
    f.rateNumerator = pal ? 25 : 30000;
    f.rateDenominator = pal ? 1 : 1001;
}

bool PumpUntil(const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 30000)
            return false;
        // Between checks the loop waits for events, as a program's does: a
        // periodic notification is then handled when it comes, not only after
        // the next check (a monitor draws only a frame that follows the last
        // one it saw).
        QEventLoop slice;
        // The timer ends the slice after 10 ms even when no other event arrives, so the condition
        // and the time limit keep being checked.
        QTimer::singleShot(10, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

int DriveModal(const std::function<int()>& run, const std::function<void(QDialog*)>& drive)
{
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopping before drive matters because drive may process events itself, and another tick
        // would then start it a second time.
        poll.stop();
        drive(dialog);
    });
    poll.start();
    // Blocks while the dialog's own event loop delivers the poll ticks; if no dialog shows, drive
    // is not called.
    return run();
}

int RunSetup(const Plugin& plugin, int variant, TransitionFrame& frame, const std::function<void(QDialog*)>& drive)
{
    return DriveModal([&] { return plugin.Call(variant, FC_RUN_SETUP, &frame); }, drive);
}

std::string SaveScreenshot(QWidget* widget, const std::string& name)
{
    QDir().mkpath(KOVA_TEST_OUTPUT_DIR);
    std::string path = std::string(KOVA_TEST_OUTPUT_DIR) + "/" + name + ".png";
    widget->grab().save(QString::fromStdString(path), "PNG");
    return path;
}

} // namespace kova::transition_test
