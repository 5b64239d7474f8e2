// ExpWma: the ASF export plug-in. It writes the timeline through asfstream,
// as the Windows Media front end drives it, with a custom profile of the
// timeline's own size and rate, then indexes the file and gives it its
// title.
#include "exportfeed/hostfeed.h"
#include "exportprocs.h"
#include "platform/dialogs.h"
#include "platform/fourcc.h"
#include "platform/qtwindow.h"
#include "platform/ui/browse.h"
#include "platform/ui/dialog.h"
#include "platform/ui/progress.h"
#include "wmencoder/frontend.h"

#include <QApplication>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr const char* kCaption = "ExpWma";
// Video and audio together; the audio is 96 kbit/s at 44.1 kHz.
constexpr DWORD kTotalBitrate = 4000000;

// The state of one export, handed to the host as an opaque handle: allocated in Open, changed by
// the setup dialog, freed in Close.
struct WmaExport {
    std::string path;
    std::string title;
};

// Proposes an output beside the project: "/a/movie.prj" gives the path "/a/movie.asf" and the
// title "movie". A dot counts as an extension only after the last slash, so "/a/v1.2/movie" keeps
// its folder name whole. The slash position stays valid after the cut, which lies behind it.
ExportHandle Open(ExportRecord* record)
{
    if (!record || !record->callbacks || !record->projectFileName)
        return nullptr;
    auto* e = new WmaExport;
    std::string project = record->projectFileName;
    const std::size_t slash = project.find_last_of("/\\");
    const std::size_t dot = project.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        project.resize(dot);
    e->path = project + ".asf";
    e->title = project.substr(slash == std::string::npos ? 0 : slash + 1);
    return e;
}

enum { IDC_OUTPUT = 100, IDC_BROWSE = 101 };

const UiControlTemplate kSetupControls[] = {
    {UI_STATIC, -1, 10, 12, 70, 20, "Output:", nullptr, 0, 0},
    {UI_EDIT, IDC_OUTPUT, 80, 8, 306, 26, nullptr, nullptr, 0, 0},
    {UI_BUTTON, IDC_BROWSE, 390, 8, 30, 26, "...", nullptr, 0, 0},
    {UI_STATIC, -1, 80, 42, 340, 20, "Windows Media video and audio, the timeline's size and rate", nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 240, 76, 95, 26, "Begin e&xport", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 340, 76, 80, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kSetupTemplate = {
    0, 430, 114, "ASF Export", nullptr, kSetupControls, static_cast<int>(std::size(kSetupControls))};

// The file to write, chosen before anything is written.
class SetupDialog : public ui::Dialog {
public:
    SetupDialog(QWidget* parent, WmaExport& e) : ui::Dialog(parent, kSetupTemplate), e_(e) {}

protected:
    bool OnInitDialog() override
    {
        SetItemText(IDC_OUTPUT, QString::fromStdString(e_.path));
        return true;
    }
    bool OnCommand(int id, int code) override
    {
        if (id != IDC_BROWSE || code != BN_CLICKED)
            return false;
        ui::BrowseSaveName(*this, IDC_OUTPUT, "ASF (*.asf)|*.asf|All files (*.*)|*.*||", "asf");
        return true;
    }
    void OnOK() override
    {
        const std::string path = ItemText(IDC_OUTPUT).trimmed().toStdString();
        // Returning without the base OnOK keeps the dialog open for another try.
        if (path.empty()) {
            MessageBox(0, "Enter the name of the ASF file.", kCaption, MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        e_.path = path;
        ui::Dialog::OnOK();
    }

private:
    WmaExport& e_;
};

// FALSE means the user cancelled the dialog or declined to replace an existing file. The question
// is asked about the final path, after the dialog may have changed it.
BOOL Setup(ExportRecord* record, ExportHandle handle)
{
    auto& e = *static_cast<WmaExport*>(handle);
    // Without a display the proposed file stands, as a dialog confirmed at once.
    if (QApplication::instance()) {
        SetupDialog dialog(QtWindowBinding::WidgetOf(record->parent), e);
        if (dialog.DoModal() != IDOK)
            return FALSE;
    }
    struct stat st;
    if (stat(e.path.c_str(), &st) != 0)
        return TRUE;
    const std::string question = e.path + "\nThis file already exists.  Do you want to replace it?";
    return MessageBox(record->parent, question.c_str(), kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

BOOL Prepare(ExportRecord*, ExportHandle) { return TRUE; }

// A stop the user asked for, not a failure.
constexpr int kCancelled = -1;

// Every frame and the audio up to its end, through the write procedures, on
// the feed's second thread.
int Push(const ExportRecord& r, wmencoder::FrontEnd& fe, exportfeed::HostFeed& feed)
{
    // Frame duration in 100-nanosecond units: 25 frames a second, or 30000/1001 rounded to a whole
    // unit.
    const std::int64_t period = r.pal ? 400000 : 333667;
    DWORD position = 0;
    for (DWORD frame = 0; frame < r.frameCount; ++frame) {
        const BYTE* picture = feed.Picture(frame);
        // A missing picture means either a stopped feed or a failed decode; only the latter is
        // reported as an error.
        if (!picture)
            return feed.Stopped() ? kCancelled : kVsVideoSample;
        VideoSampleRecord v{};
        v.time = frame * period;
        v.width = r.width;
        v.height = r.height;
        v.stride = r.stride;
        v.bitsPerPixel = 16;
        v.pixelFormat = MakeFourCC('Y', 'U', 'Y', '2');
        v.pixels = const_cast<BYTE*>(picture);
        if (const int result = fe.WriteVideo(v); result != kVsOk)
            return result;
        // Where the audio must reach once this frame is written, counted from the start so that
        // rounding does not add up. At 44100 Hz the first 30000/1001 frame ends at sample 1471 and
        // the second at 2942; a 25-frame one ends at 1764. The 64-bit product keeps long timelines
        // from overflowing, and the minimum stops at the end of the audio.
        const auto end = static_cast<DWORD>(
            std::min<std::uint64_t>(r.sampleCount, r.pal ? std::uint64_t(frame + 1) * r.sampleRate / 25
                                                         : std::uint64_t(frame + 1) * r.sampleRate * 1001 / 30000));
        // count goes in as the samples wanted and comes back as those delivered, which may be
        // fewer, so the loop asks again. A count of zero has to end it, or position would never
        // advance.
        while (position < end) {
            unsigned count = end - position;
            const void* samples = feed.Audio(static_cast<int>(position), &count);
            if (!samples || count == 0)
                return kVsAudioSample;
            AudioSampleRecord a{};
            // Sample position to 100-nanosecond units: 1471 at 44100 Hz gives 333560. Widening
            // before the multiplication avoids overflow.
            a.time = static_cast<std::int64_t>(position) * 10000000 / r.sampleRate;
            // Four bytes per sample position: two channels of 16 bits.
            a.byteCount = count * 4;
            a.data = static_cast<const BYTE*>(samples);
            if (const int result = fe.WriteAudio(a); result != kVsOk)
                return result;
            position += count;
        }
    }
    return kVsOk;
}

// The movie goes into a file beside the chosen one, which it replaces only
// when it was written whole.
BOOL Export(ExportRecord* record, ExportHandle handle)
{
    auto& e = *static_cast<WmaExport*>(handle);
    wmencoder::FrontEnd fe;
    if (!fe.Loaded()) {
        MessageBox(record->parent, fe.LoadError().c_str(), kCaption, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    const std::string temporary = e.path + ".part";
    int result = fe.Open();
    if (result == kVsOk) {
        // Height comes before width here, the reverse of MakeSetup below. The rate is a whole
        // number, 30 for the 30000/1001 case; the exact frame duration goes into the setup.
        const CustomProfileParams custom{kTotalBitrate, record->height, record->width, record->pal ? 25u : 30u, 80, 4};
        DestinationSetup setup =
            wmencoder::MakeSetup(temporary, record->width, record->height, 16, MakeFourCC('Y', 'U', 'Y', '2'),
                                 record->pal ? 400000 : 333667, record->sampleRate, 2);
        // Only the address is stored, so custom must stay alive while the setup is in use.
        setup.custom = &custom;
        result = fe.SetUp(setup);
        if (result == kVsOk) {
            std::optional<ui::ProgressWindow> progress;
            if (QApplication::instance()) {
                progress.emplace(record->parent, kCaption, QString::fromStdString("Writing " + e.path), true);
                progress->SetTotal(record->frameCount);
            }
            // The next pictures are decoded here while the encoder takes this one.
            exportfeed::HostFeed feed(*record->callbacks, record->frameCount,
                                      std::size_t{record->stride} * record->height);
            // Stays empty without a display, as there is no progress window to step.
            exportfeed::Pump pump;
            if (progress)
                pump = [&] { return progress->Step(feed.Held()); };
            // Push runs inside Run, so the objects captured by reference outlive its use of them.
            result = feed.Run([&] { return Push(*record, fe, feed); }, pump);
            // The writer is ended even after a failed or cancelled push. The first error wins;
            // End's own result counts only when the push succeeded.
            const int ended = fe.End();
            result = result == kVsOk ? ended : result;
        }
    }
    // The rename happens only after a successful End, so an earlier failure or a cancel leaves an
    // existing file untouched. A failed rename is reported with the video sample code.
    if (result == kVsOk && std::rename(temporary.c_str(), e.path.c_str()) != 0)
        result = kVsVideoSample;
    // Indexing and titling work on the final path, so they must follow the rename. Each step runs
    // only if the one before it succeeded.
    if (result == kVsOk)
        result = fe.Index(e.path);
    if (result == kVsOk)
        result = fe.WriteAttributes(e.path, {e.title, {}, {}, {}, {}});
    fe.Close();
    // A cancel removes the partial file and returns without a message, since the user asked for
    // it.
    if (result == kCancelled) {
        std::remove(temporary.c_str());
        return FALSE;
    }
    if (result != kVsOk) {
        std::remove(temporary.c_str());
        const std::string message = fe.Message(result);
        // The general text stands in when the front end has no message for the code.
        MessageBox(record->parent, message.empty() ? "The file could not be written." : message.c_str(), kCaption,
                   MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    return TRUE;
}

BOOL Finish(ExportRecord*, ExportHandle) { return TRUE; }
// The pointer is into the handle's own string: it ends with Close and may change if the path is
// reassigned.
const char* OutputName(ExportRecord*, ExportHandle handle) { return static_cast<WmaExport*>(handle)->path.c_str(); }
const char* SecondName(ExportRecord*, ExportHandle) { return nullptr; }
BOOL Close(ExportRecord*, ExportHandle handle)
{
    delete static_cast<WmaExport*>(handle);
    return TRUE;
}

} // namespace

// The entries are matched by position, so their order must follow the table's declaration. Being
// declared directly with extern "C" gives this constant external linkage, which a namespace-scope
// const otherwise lacks.
extern "C" const ExportProcTable ExportProcs = {
    sizeof(ExportProcTable), Open, Setup, Prepare, Export, Finish, OutputName, SecondName, Close};
