// The title editor: a modeless sheet with the Attributes, Color and Motion
// pages and OK and Cancel. The objects of the title are not shown in the
// sheet: they are drawn on a canvas laid over the main view's preview
// window, over the current video frame, and text is typed into an entry
// control placed on that canvas at the object's position.
//
// The editor works on a copy of the title and of its timing; its owner polls
// m_finished and then takes m_title and m_timing over (m_result 1) or keeps
// its own (m_result 2).
#pragma once

#include "titles/titleobj.h"
#include "koedit/titleeditorowner.h"
#include "koedit/titletiming.h"
#include "media/mltavi.h"
#include "platform/ui/dialog.h"

#include <QPoint>
#include <QRect>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMouseEvent;
class QPainter;

namespace koedit {

class CTextAttributePage;
class CTextColors;
class CTextFxPage;
class TitleCanvas;
class TitleEntry;

// Screen modes of the canvas: the video through the key colour, black, white.
enum TitleBackground : int { kBackgroundImage = 0, kBackgroundBlack = 1, kBackgroundWhite = 2 };

// Where the sheet opens: right of the preview window's corner the first
// time (saved left -1); then where it was last closed when that point lies
// on the desktop (all screens); otherwise where the window system puts it
// (nothing).
std::optional<QPoint> SheetPosition(int savedLeft, int savedTop, std::optional<QPoint> previewCorner,
                                    const QRect& desktop);

class CTextSetting : public ui::PropertySheet {
public:
    // The title must hold at least one object; timing is copied.
    CTextSetting(const CTitleObj& title, const TitleTiming& timing, TitleEditorOwner* owner);
    ~CTextSetting() override;

    // Set by the caller before Create.
    QWidget* m_previewWindow = nullptr;
    QRect m_previewRect; // the picture area in the preview window; empty: all of it
    COLORREF m_keyColor = 0;
    BOOL m_squarePixel = FALSE;
    int m_frameWidth = 720;
    int m_frameHeight = 480;
    CMltAvi* m_sequence = nullptr;
    std::vector<std::string> m_effectNames;
    BOOL m_pal = FALSE;
    BOOL m_textMode = TRUE;
    BOOL m_wide = FALSE;    // the project's 16:9 setting
    LONG m_titleIndex = -1; // the clip on the timeline, for the motion checks

    // Shows the sheet modeless and lays the canvas over the preview window.
    void Create();

    // ---- The result ----
    BOOL m_finished = FALSE;
    int m_result = 0; // 1 accepted, 2 cancelled
    std::unique_ptr<CTitleObj> m_title;
    TitleTiming m_timing;
    TitleTiming m_callerTiming;

    // ---- Editing (the canvas, text entry and commands) ----
    CTextObj* Current() const { return m_current; }
    void SetCurrentObject(CTextObj* object, BOOL textMode);
    void SetTextMode(BOOL on);
    // A full redraw also removes a shown preview.
    void RedrawCanvas(BOOL full, BOOL reloadFormat);
    void TextChanged();
    void AddTextObject();
    BOOL AddImageObject(const std::string& path);
    void CopyObject();
    void DeleteObject();
    void MoveObjectFront();
    void MoveObjectBack();
    void CenterVertically();
    void CenterHorizontally();
    void SetBackground(int mode);
    void SetShowGuides(BOOL on);
    void SetEntryOpaque(BOOL on);
    BOOL SelectNeighbour(BOOL previous);
    BOOL DropImage(const std::string& path, QPoint canvasPoint);
    // The open dialog for a picture, in "OpenTitleImageDir".
    std::optional<std::string> ChooseImageFile();
    BOOL HandleKey(int qtKey, Qt::KeyboardModifiers modifiers);
    void ShowPreview();
    void RefreshSwatch();
    void RefreshTimes();
    void UpdateStatusText();
    void ApplyEntryFormat();
    void ApplyEntryBackground();
    // The colour chosen for fill kind (0 body, 1 edge, 2 shadow), colour index.
    void PickColor(int kind, int index);

    // Canvas input (from the canvas widget), in its own pixels.
    void OnCanvasLButtonDown(QPoint pixel, Qt::KeyboardModifiers modifiers);
    void OnCanvasRButtonDown(QPoint pixel);
    void OnCanvasMouseMove(QPoint pixel);
    void OnCanvasLButtonUp();
    void PaintCanvas(QPainter& painter);
    QPoint ClientToCanvas(QPoint pixel) const;
    QRect CanvasToClient(const TitleRect& box) const;
    QRect PictureRect() const;

    // ---- The motion page's calls ----
    void NotifyTimingChanged();
    void GoToFrame(LONG frame);
    void PlayTitleRange();
    BOOL CheckMotionFrame(LONG frame) const;
    BOOL CheckInPoint(LONG frame) const;

    void Accept();
    void Cancel();

    // ---- State the pages and tests read ----
    BOOL m_active = FALSE;
    BOOL m_showGuides = TRUE;
    int m_background = kBackgroundImage;
    BOOL m_entryOpaque = FALSE;
    BOOL m_previewShown = FALSE;
    BOOL m_dragging = FALSE;
    BOOL m_moveAll = FALSE;
    BOOL m_composing = FALSE;
    std::array<COLORREF, 16> m_usedColors{};
    TitleCanvas* Canvas() const { return canvas_; }
    TitleEntry* Entry() const { return entry_; }
    CTextAttributePage* AttributePage() const { return attributePage_; }
    CTextColors* ColorPage() const { return colorPage_; }
    CTextFxPage* MotionPage() const { return motionPage_; }
    int Lines() const { return m_pal ? 576 : 480; }
    void OnImeStartComposition();
    void OnImeEndComposition();

protected:
    void done(int result) override;

private:
    void CompleteLayout();
    void ShowCurrent(BOOL textMode);
    void LoadSettings();
    void SaveSettings();
    // Settings saved, playback stopped and a shown preview taken away.
    void Leave();
    void Finish(int result);
    TitleRect EntryBox(const CTextObj& object) const;
    void PlaceEntry();
    void MoveObjects(QPoint delta, bool all);
    CTextObj* HitObject(QPoint p, int inflate) const;
    COLORREF BackgroundColour() const;

    TitleEditorOwner* owner_;
    CTextObj* m_current = nullptr;
    CTextAttributePage* attributePage_;
    CTextColors* colorPage_;
    CTextFxPage* motionPage_;
    TitleCanvas* canvas_ = nullptr;
    TitleEntry* entry_ = nullptr;
    QPoint m_dragStart, m_dragOrigin;
    bool settingText_ = false;
};

} // namespace koedit
