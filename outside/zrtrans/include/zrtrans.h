// zrtrans: the older transition dialog and preview library.
//
// A monitor (one per process, for the dialog that is open) holds the preview
// picture and the pictures it plays from: letter cards "A" and "B", and the
// host's first frame of A and last frame of B. A preview thread calls the
// dialog's callback over and over with the position in a loop of 300 ms on A,
// MONITOR_PLAY_MS of transition and 300 ms on B; the callback renders the
// position into the monitor (MonitorCalculate), marks it and shows it
// (MonitorDraw) in the dialog's MonitorView.
//
// Dialogs are Qt widgets; a control is the dialog's child widget whose object
// name is its decimal id. A spin is a QSpinBox, its edit the spin box's line
// edit named with the edit's id.
#pragma once

#include "platform/wintypes.h"

#include <QFrame>
#include <QIcon>

struct MyBmp;
struct TransitionFrame;

#define ZRTRANS_API __attribute__((visibility("default")))

// Steps of the played part of the loop; positions below 0 hold A, positions
// from MONITOR_STEPS on hold B.
constexpr int MONITOR_STEPS = 60;
constexpr int MONITOR_HOLD_MS = 300;
constexpr int MONITOR_PLAY_MS = 1500;

// A plug-in's frame renderer: the transition from first to second at current
// of total into output.
using MonitorRenderFn = int (*)(MyBmp* first, MyBmp* second, MyBmp* output, int current, int total);
// The preview thread's callback: (position in the loop, the value given to
// threadCreate).
using PreviewCallbackFn = void (*)(int position, DWORD value);

// Creates the monitor: width x height "RGBQ" pictures, the letter cards drawn
// and the host's frames fetched through the frame's callback (when it has
// one). Returns the preview picture, or null when one is open already or
// memory is short. The frame is only read during the call.
ZRTRANS_API MyBmp* MonitorInitialize(const TransitionFrame* frame, int width, int height);
// Renders position into the preview picture: A before the played part, B
// after it, else render(A, B, picture, position, MONITOR_STEPS); A and B are
// the video frames when useVideoFrames is non-zero, else the letter cards.
ZRTRANS_API void MonitorCalculate(int position, int useVideoFrames, MonitorRenderFn render);
// Draws the centre mark with its middle at (x, y) of scale (per mille with 1000).
ZRTRANS_API void MonitorSetMark(int x, int y, int scale);
// Shows the preview picture in the dialog's MonitorView (from any thread);
// value is the callback's second value, which the view does not need.
ZRTRANS_API void MonitorDraw(DWORD value);
ZRTRANS_API void MonitorDestroy();

// The preview thread: created parked, playing from threadStart on, ended
// (and waited for) by threadDestroy. threadCreate gives 0 when one runs.
ZRTRANS_API int threadCreate(PreviewCallbackFn callback, DWORD value);
ZRTRANS_API void threadStart();
ZRTRANS_API void threadDestroy();

// Moves the window to the middle of the screen.
ZRTRANS_API void CenteringWindow(QWidget* window);
// The colour dialog; the chosen colour, or colour when cancelled. The module
// is the caller's (its texts would come from there; ours are built in).
ZRTRANS_API COLORREF CommonDlgSelectColor(const void* module, QWidget* owner, COLORREF colour);

// Control helpers (dialog, control id).
// Client width and height into size; the result packs them (low word width).
ZRTRANS_API DWORD itemGetSize(QWidget* dialog, int id, int size[2]);
ZRTRANS_API void itemSetIcon(QWidget* dialog, int id, const QIcon& icon);
ZRTRANS_API void itemSetCheckBox(QWidget* dialog, int id, int state);
ZRTRANS_API int itemGetCheckBox(QWidget* dialog, int id);
// Checks `checked` among the buttons first..last and clears the others.
ZRTRANS_API void itemRadioButton(QWidget* dialog, int first, int last, int checked);
// A spin's range is the two limits in either order.
ZRTRANS_API void itemInitSpin(QWidget* dialog, int spin, int firstLimit, int secondLimit, int value);
ZRTRANS_API int itemGetSpin(QWidget* dialog, int spin);
ZRTRANS_API void itemSetSpin(QWidget* dialog, int spin, int value);
// The edit's text as a whole number; 0 when it holds none.
ZRTRANS_API int itemGetEditInt(QWidget* dialog, int edit);

// The preview frame of a dialog: shows what MonitorDraw last published, with
// the picture at (1, 1) inside a one-pixel black frame.
class ZRTRANS_API MonitorView : public QFrame {
public:
    explicit MonitorView(QWidget* parent = nullptr);
    ~MonitorView() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
