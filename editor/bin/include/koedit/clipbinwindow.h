// ClipBinWindow: the strip of thumbnails in the upper right of the editor's
// view: the clips gathered for a project (DV AVI clips, WAV files, stills,
// colour clips, titles), shown as pictures with their names, dragged out as
// files, reordered by dropping, opened in the siblings and saved in the
// project. What it needs of the view comes through ClipBinHost.
#pragma once

#include "koedit/binframes.h"
#include "koedit/binlayout.h"
#include "koedit/colorclip.h"
#include "suite/binitemrecord.h"
#include "suite/commonmem.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CAVIThread;
class QMimeData;
class QScrollBar;

namespace koedit {

class SiblingLink;
class CFilePropertySheet;

// What the bin asks of the view that holds it; the defaults serve a bin on
// its own.
class ClipBinHost {
public:
    virtual ~ClipBinHost() = default;
    virtual void StopPlayback() {}
    virtual void MarkModified() {}
    // The view shows its current frame again.
    virtual void ShowCurrentFrame() {}
    // A project is being loaded: the bin only clears itself.
    virtual bool Loading() const { return false; }
    // The view is taking the board back from another application.
    virtual bool BoardWaitRunning() const { return false; }
    // The view runs a job (AVI files are then not made).
    virtual bool JobRunning() const { return false; }
    // The board captures or records synchronously.
    virtual bool Capturing() const { return false; }
    // A close of the main window is pending.
    virtual bool ClosePending() const { return false; }
    virtual void ReleaseBoard() {}
    // Back after a release for a sibling that could not be started.
    virtual void TakeBoardBack() {}
    // The sibling link of the editor's main window, null without one.
    virtual SiblingLink* Link() { return nullptr; }
    // Frames a still image lasts.
    virtual int StillDuration() const { return 150; }
    // The project's 16:9 editing mode.
    virtual bool Wide() const { return false; }
    // Writes in..out of the clip to a new AVI file (a reference AVI when
    // asked), asking for its name: the new path, empty when cancelled or failed.
    virtual std::string SaveClipAs(const std::string& /*path*/, LONG /*in*/, LONG /*out*/, bool /*reference*/)
    {
        return {};
    }
    // Runs the colour clip dialog on the settings and duration: true on OK.
    virtual bool EditColorClip(ColorClipSettings& /*settings*/, LONG& /*duration*/) { return false; }
    // Runs the duration dialog: true on OK.
    virtual bool EditDuration(LONG& /*frames*/) { return false; }
    // Starts a still's paint program with the arguments as they stand (no
    // shell reads them); false when it could not be started.
    virtual bool StartProgram(const std::string& program, const std::vector<std::string>& args);
    // Opens a file with the desktop's handler.
    virtual bool OpenWithDesktop(const std::string& path);
    // Runs the property sheet of an item.
    virtual void RunPropertySheet(CFilePropertySheet& sheet);
};

// One item of the bin.
struct BinItem {
    std::string name; // file name with extension
    std::string path; // full path (a colour clip's name)
    LONG in = 0, out = 0;
    DWORD audioRate = 0;
    DWORD audioBits = 16;
    bool reference = false;
    int kind = 0;
    ColorClipSettings color; // a colour clip's settings
    QImage large, small;     // none for WAV items
};

class ClipBinWindow : public QWidget {
public:
    // The standard comes from the board's adjustment.
    explicit ClipBinWindow(QWidget* parent, ClipBinHost* host = nullptr);
    ~ClipBinWindow() override;

    const std::vector<std::unique_ptr<BinItem>>& Items() const { return items_; }
    const BinMetrics& Metrics() const { return metrics_; }
    const BinLayout& Layout() const { return layout_; }
    bool Pal() const { return format_.pal; }

    // ---- Items ----
    // Adds a file with in and out (-1: the whole clip): false when an item
    // could not be made; MPEG files and colour clip files are not added.
    bool AddClip(const std::string& path, LONG in, LONG out, bool refreshView);
    bool AddColorClip(const ColorClipSettings& settings, LONG duration, bool refreshView);
    void AddClipsFromDialog();
    void RemoveAllClips();
    void RemoveSelectedClip();
    // Path, in and out of item index (-1: the context item); its kind, or
    // -1 with nothing filled when there is none.
    int GetClipInfo(int index, std::string* path, LONG* in, LONG* out) const;
    // A sibling's new in and out for the record's bin item.
    void ApplyLinkResult(const LinkRecord& record);
    // After the view wrote an AVI file: renews the item of that path, or adds it.
    void RefreshClip(const std::string& path);
    void OpenClip(int index);
    void OpenSelectedClip() { OpenClip(contextIndex_); }
    bool EditColorClip(int index, bool redraw);
    void SetStillDuration();
    void CreateAviFromClip(bool reference);
    void DeleteClipFile();
    // The property sheet of the context item (binproperties.cpp).
    void ShowClipProperties();

    // ---- Project ----
    std::vector<BinItemRecord> Records() const;
    // Replaces the items with the records (already checked by the reader).
    void LoadRecords(const std::vector<BinItemRecord>& records);
    // Pictures, audio rates, reference flags and in/out limits of every item.
    void RebuildThumbnails();

    // ---- Frames for the timeline ----
    bool EncodeStillFrame(const std::string& path, BYTE* frame);
    bool EncodeColorFrame(const std::string& name, BYTE* frame);

    // ---- View state ----
    void SetSmallThumbnails(bool small);
    bool SmallThumbnails() const { return small_; }
    void RecalcLayout(bool toEnd);
    // The context menu's hit test (a point of this window): sets the context
    // item and highlights it; false over no item.
    bool SelectAt(QPoint point);
    void ClearSelection();
    int ContextIndex() const { return contextIndex_; }
    // A bin item dropped on the bin at a point of this window.
    void DropOnBin(QPoint point);
    int PressIndex() const { return pressIndex_; }
    // A drag of item index out of the bin: its file with the bin's own
    // format, the drag flag and the link header set; then its end. The
    // flag is cleared a second after the end.
    QMimeData* BeginDrag(int index);
    void EndDrag(bool dropped);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // ---- Painting (clipbinwindow.cpp) ----
    void DrawItem(QPainter& p, const BinItem& item, QPoint origin);
    void StartDrag(int index);
    void AutoScroll(QPoint point);
    void ScrollTo(int row);
    // ---- Pictures (binthumbs.cpp) ----
    bool DrawAviThumbnails(BinItem& item, LONG frame);
    bool DrawStillThumbnails(BinItem& item);
    void DrawColorThumbnails(BinItem& item);
    bool DrawTitleThumbnails(BinItem& item);
    QImage NewBitmap(bool large) const;
    // ---- Operations (binops.cpp) ----
    bool ReadClip(BinItem& item, const std::string& path);
    // A new item; null after the out-of-memory message.
    std::unique_ptr<BinItem> NewItem() const;
    void Append(std::unique_ptr<BinItem> item, bool refreshView);
    void RemoveAt(int index);
    void Message(const std::string& text, UINT type) const;

    ClipBinHost defaultHost_;
    ClipBinHost* host_;
    CommonMem memory_;
    std::unique_ptr<CAVIThread> m_reader;
    QScrollBar* m_scrollBar = nullptr;
    std::vector<std::unique_ptr<BinItem>> items_;
    FrameFormat format_;
    bool small_ = false;
    BinMetrics metrics_;
    BinLayout layout_;
    BinItem* m_dragItem = nullptr;
    int contextIndex_ = -1;
    int pressIndex_ = -1;
    QRect m_selRect;
    QPoint pressPoint_;
    // The left button went down on an item and no drag has begun from it:
    // the item shows highlighted until the drag begins or the button goes up.
    bool pressHeld_ = false;
    int m_topHits = 0, m_bottomHits = 0;
    int m_dragTimer = 0;
};

} // namespace koedit
