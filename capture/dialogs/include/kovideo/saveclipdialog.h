// Saving a range of a clip as a new DV AVI (a full copy) or as a reference
// AVI that points into the source's frames: the proposed name, the check
// that the target's file system holds the range (which a per-file limit may
// shorten), and the modal dialog that runs the engine's copy job and shows
// its progress.
#pragma once

#include "media/copythread.h"
#include "platform/ui/dialog.h"
#include "platform/ui/frame.h"
#include "suite/saveclipfields.h"
#include "suite/timecodetext.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CMltAvi;

namespace kovideo {

enum class SaveKind { Copy = 0, Reference = 1 };

// The source's file name with "_CPY" or "_REF" and the smallest number from
// 0 whose file does not exist in folder (read once), then ".avi". Nothing
// when the folder cannot be read, so that no copy replaces a file unseen.
std::optional<std::string> MakeCopyName(const std::string& folder, const std::string& source, SaveKind kind);

// The longest range one save writes: 16983 frames copied, 319370 referenced.
LONG MaxSaveFrames(SaveKind kind);
// The out point after the per-file limit, when the free bytes (plus the
// size of a file being replaced) hold the range; nothing when they do not.
std::optional<LONG> FitSaveRange(LONG in, LONG out, SaveKind kind, std::uint64_t freeBytes,
                                 std::uint64_t replacedBytes);

class SaveClipDialog : public ui::Dialog, public ui::MessageTarget {
public:
    enum {
        IDD = 335,
        IDC_PROGRESS = 1067,
        IDC_SOURCE = 1068,
        IDC_IN = 1069,
        IDC_OUT = 1070,
        IDC_DURATION = 1071,
        IDC_DESTINATION = 1072,
        IDC_POSITION = 1073
    };
    static constexpr const char* kNoSpace = "ディスクの空き容量が足りません。";

    SaveClipDialog(QWidget* parent, koedit::VideoFlags flags);
    ~SaveClipDialog() override;

    // Stores the range and the target and checks the free space (showing
    // kNoSpace when it is short); the range may be shortened.
    bool Prepare(const std::string& source, LONG in, LONG out, const std::string& destination, SaveKind kind);
    // Frames read through a play list's sequence instead of the source file.
    void SetSourceList(CMltAvi* list) { list_ = list; }
    // The free bytes of a target's file system (tests give their own).
    void SetFreeBytes(std::function<std::uint64_t(const std::string& path)> freeBytes);
    LONG In() const { return in_; }
    LONG Out() const { return out_; }
    CCopyThread& Job() { return job_; }
    // The periodic progress step.
    void UpdateProgress();

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::string PositionText(LONG frame) const;

    koedit::VideoFlags flags_;
    CCopyThread job_;
    CMltAvi* list_ = nullptr;
    std::function<std::uint64_t(const std::string&)> freeBytes_;
    std::string source_, destination_;
    LONG in_ = 0, out_ = 0, duration_ = 0;
    koedit::SaveClipProgress progress_;
    bool cancelled_ = false;
    SaveKind kind_ = SaveKind::Copy;
};

} // namespace kovideo
