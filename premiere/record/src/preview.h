// The live preview of one record-module context: the DV stream arriving at
// the board, shown in the host's capture window at the placement the host
// gives, through the live monitor window the suite's programs share (the
// overlay when the display allows, else drawn in the window, letterboxed for
// 16:9 pictures). A window timer at the frame pace ticks the monitor on the
// thread of the host's window, which is where the host calls the preview's
// selectors; the selectors take the board from the other programs first.
#pragma once

#include "prhost/recordrecords.h"

#include "platform/wintypes.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

class QTimer;
class RecordModuleApp;

namespace overlaywnd {
class OverlayPreviewWindow;
}

class RecordPreview {
public:
    // hostEnabled: the context's word for the host's switch (selector 12);
    // ticks draw only while it is set.
    RecordPreview(RecordModuleApp& app, const BOOL& hostEnabled);
    ~RecordPreview();
    RecordPreview(const RecordPreview&) = delete;
    RecordPreview& operator=(const RecordPreview&) = delete;

    void SetPlacement(HWND window, const HostPreviewPlacement& placement);

    // The monitor started in the placement, its overlay opened (or the
    // picture drawn in the window), the ticks running; nothing without a
    // window of this process to show in.
    void Start();
    void Stop();
    // The placement painted as a stopped preview shows it: while another
    // program keeps the board, nothing starts.
    void PaintStopped();
    // The area as the host switched the picture: on, the monitor's picture;
    // off, as a stopped preview shows it.
    void Repaint();
    bool Active() const { return active_; }
    bool OverlayOpen() const;
    // The monitor moved to the placement, its overlay placed anew.
    void Place();
    // Keeps the preview placed: the 16:9 state and the window's position;
    // nothing while the host has disabled its window.
    void Idle();
    // The host's window moved: a shown overlay follows it.
    void FollowWindow();
    // One frame of the board's stream.
    void Tick();

private:
    bool MakeMonitor();
    void OpenOverlay();
    void PlaceOverlay();
    QRect PlacementRect() const;

    RecordModuleApp& app_;
    const BOOL& hostEnabled_;
    HWND window_ = 0;
    HostPreviewPlacement placement_{};
    // A child of the host's window, which may take it along when it goes.
    QPointer<overlaywnd::OverlayPreviewWindow> monitor_;
    QTimer* ticker_ = nullptr; // a child of the monitor
    bool active_ = false;
    QPoint origin_; // the monitor's place on the screen at the last idle
};
