// The capture dialog: a batch list of tape ranges (or seamless rows of a
// fixed length) with one AVI file each, saved to and loaded from .cbl files
// and imported from tape index lists; its deck transport, jog and shuttle,
// Mark In and Mark Out; Capture runs the list in the progress dialog. KoVideo
// shows it with its own deck panel and the deck's status.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "suite/batchlist.h"
#include "suite/captureprogress.h"
#include "suite/capturesize.h"
#include "suite/deckslider.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class ListView;
}
namespace overlaywnd {
class OverlayPreviewWindow;
}

namespace koedit {

// What the dialog takes from the view besides the capture's settings.
struct CaptureDialogHost {
    CaptureSettings capture;
    // The view's shuttle flag, shared with its own deck commands.
    bool* shuttleMode = nullptr;
    // Free bytes of the file system a folder lies on.
    std::function<std::uint64_t(const std::string& folder)> freeBytes;
    // The application has a mouse wheel: the jog caption is shown.
    bool wheel = true;
    // Cancel asks before the list is given up.
    bool confirmCancel = true;
    // The board records DVCPRO: the jog's notch intervals are longer.
    std::function<bool()> dvcproJogTiming;
    // A tape index list is read only with this thumbnail codec library present.
    const char* requiredCodec = nullptr;
    // KoVideo's form of the dialog: its deck panel, made at the given point
    // of the dialog with the dialog as parent and owner, in place of the
    // deck buttons; the deck's mode (named by deckModeText) and time code in
    // two statics, and the live monitor of the board's input, while the
    // dialog is the active window.
    std::function<QWidget*(QWidget* dialog, HWND owner, QPoint topLeft)> createDeckPanel;
    std::function<std::string(int deckMode)> deckModeText;
};

class CaptureDialog : public ui::Dialog, public ui::MessageTarget {
public:
    enum {
        IDD = 130,
        IDD_DECK_PANEL_FORM = 305,
        IDC_LIST = 1001,
        IDC_IN = 1003,
        IDC_OUT = 1004,
        IDC_FILE = 1005,
        IDC_BROWSE = 1006,
        IDC_ADD = 1007,
        IDC_INSERT = 1008,
        IDC_DELETE = 1009,
        IDC_BATCH = 1010,
        IDC_SEAMLESS = 1011,
        IDC_GO_UP = 1012,
        IDC_STOP = 1013,
        IDC_PLAY = 1014,
        IDC_PAUSE = 1015,
        IDC_REWIND = 1016,
        IDC_PREV = 1017,
        IDC_NEXT = 1018,
        IDC_FORWARD = 1019,
        IDC_DELETE_ALL = 1020,
        IDC_DRIVE = 1021,
        IDC_JOG = 1022,
        IDC_MARK_IN = 1023,
        IDC_MARK_OUT = 1024,
        IDC_CAPTURE = 1025,
        IDC_GO_DOWN = 1030,
        IDC_UPDATE = 1031,
        IDC_DECK_GROUP = 1032,
        IDC_IN_SPIN = 1033,
        IDC_LOAD = 1034,
        IDC_OUT_SPIN = 1035,
        IDC_TOTAL = 1036,
        IDC_SAVE = 1037,
        IDC_IN_OFFSET = 1039,
        IDC_OUT_OFFSET = 1040,
        IDC_PREVIEW = 1041,
        IDC_DECK_PLACE = 1042,
        IDC_DECK_TIMECODE = 1093,
        IDC_DECK_MODE = 1094,
        IDC_DECK_PANEL = 101,
    };
    static constexpr int kJogCommand = 32772;

    CaptureDialog(QWidget* parent, CaptureDialogHost host);
    ~CaptureDialog() override;

    // Modal until the user leaves or a capture completes; a capture that
    // fails brings the dialog back with its rows.
    int DoModal();

    // After IDOK: the captured files in list order.
    const std::vector<std::string>& CapturedPaths() const { return captured_; }
    const std::vector<BatchEntry>& Rows() const { return rows_; }
    CaptureMode Mode() const { return mode_; }
    const std::string& CurrentPath() const { return currentPath_; }
    LONG CurrentIn() const { return in_; }
    LONG CurrentOut() const { return out_; }
    QString DeckCaption() const;
    const DeckJog& Jog() const { return jog_; }
    // The rows of a .cbl file or the entries of a .rnl file (by extension).
    void LoadFile(const std::string& path);
    bool SaveFile(const std::string& path) const;
    // A jog step as the wheel or Ctrl+, and Ctrl+. make it.
    void JogStep(bool forward, DeckJog::Keys keys);
    // KoVideo's form: its deck panel, or null.
    QWidget* DeckPanel() const { return deckPanel_; }
    // KoVideo's form: the live monitor, or null.
    overlaywnd::OverlayPreviewWindow* Preview() const { return preview_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code) override;
    void OnSpin(int id, int position) override;
    void OnOK() override;
    void OnCancel() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The board's periodic notification, while this is the callback window.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillDrives();
    void EnableForMode();
    void ShowInOut();
    void SetCurrentPath(const std::string& path);
    std::string CompletePath(const std::string& path) const;
    // Nothing, after a message, when no free name can be had.
    std::optional<std::string> UniquePath(const std::string& path, bool diskCheck, bool onlyIfChanged,
                                          int exceptRow) const;
    std::vector<std::string> ListedPaths(int exceptRow) const;
    std::string SelectedDrive() const;
    bool CheckPath(const std::string& path);
    void SetRowFile(int row, const std::string& path);
    bool AddRow(int index, std::uint64_t bytes, bool insert);
    void ShowRow(int row);
    void Renumber();
    void UpdateTotals();
    void CommitFocusedEdit();
    void OnAdd();
    void OnInsert();
    void OnUpdate();
    void OnDelete();
    void OnDeleteAll();
    void MoveRow(int delta);
    void OnListClick();
    void OnInEdited();
    void OnOutEdited();
    void OnFileEdited();
    void OnBrowse();
    void OnModeSwitch(CaptureMode mode);
    void OnDriveChanged();
    void OnSave();
    void OnLoad();
    void LoadBatchFile(const std::string& path);
    void ImportIndexList(const std::string& path);
    void ClearRows();
    bool ConfirmClear();
    void OnCapture();
    void DeckButton(int id);
    void MarkPoint(bool in);
    void ToggleShuttle();
    void RefreshDeckCaption();
    void RightButton();
    bool KeyDown(int key, Qt::KeyboardModifiers modifiers);
    void StopJogTimer();
    void SetDeckCaption(const QString& suffix);
    void CreateDeckPanel();
    void CreatePreview();
    // The monitor's overlay reopened in another display mode.
    void SetPreviewMode(int mode);
    void ShowDeckStatus();

    CaptureDialogHost host_;
    VideoFlags flags_;
    bool extended_ = false;
    CaptureSizeModel size_;
    std::uint64_t limit_ = 0;
    CaptureMode mode_ = CaptureMode::Batch;
    LONG in_ = 0, out_ = 1800;
    std::string currentPath_;
    std::vector<BatchEntry> rows_;
    std::vector<std::string> drives_;
    std::vector<std::string> captured_;
    bool capturedOk_ = false;
    bool captureRunning_ = false;
    // Hidden while a capture ran: hiding a dialog ends its modal loop, which
    // must run again when the capture failed.
    bool hiddenForCapture_ = false;
    bool runAgain_ = false;
    int inOffset_ = 5, outOffset_ = 5;
    QString baseCaption_;
    bool localShuttle_ = false;
    BoardDeck deck_;
    DeckJog jog_;
    int jogTimer_ = 0;
    DeckSlider* slider_ = nullptr;
    QWidget* deckPanel_ = nullptr;
    overlaywnd::OverlayPreviewWindow* preview_ = nullptr;
    int deckTicks_ = 0;
    ui::ListView* list_ = nullptr;
};

} // namespace koedit
