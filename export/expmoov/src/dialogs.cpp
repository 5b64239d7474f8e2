// The "QuickTime Setup" dialog and the conversion progress dialog.
#include "exportobject.h"

#include "platform/dialogs.h"
#include "platform/qtwindow.h"
#include "platform/ui/dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace expmoov {

namespace {

// Connects the two dialogs to the export's state. In the setup dialog a click or keystroke changes
// the SetupModel first and the controls are then rewritten from it; the file name is the exception
// and stays in its edit field until OnOK copies it. The progress dialog polls the atomics in
// ExportObject on a timer and sets cancelled, which the pump in RunWithProgress turns into false
// for the running work. Each percent ID must stay one above its bar's ID, as Update computes it
// that way.
enum {
    IDC_FILE = 16000,
    IDC_WIDTH = 16004,
    IDC_HEIGHT = 16005,
    IDC_VIDEO_SETTINGS = 16006,
    IDC_FIXED_ASPECT = 16009,
    IDC_SQUARE_PIXEL = 16010,
    IDC_VIDEO_TRACK = 16011,
    IDC_SOUND_TRACK = 16014,
    IDC_SOUND_SETTINGS = 16015,
    IDC_BROWSE = 15006,
    IDC_VIDEO_BAR = 15024,
    IDC_VIDEO_PERCENT = 15025,
    IDC_SOUND_BAR = 15026,
    IDC_SOUND_PERCENT = 15027,
    IDC_REMAINING = 15028,
    IDC_ELAPSED = 15029,
};

const UiControlTemplate kSetupControls[] = {
    {UI_STATIC, -1, 10, 14, 70, 20, "File:", nullptr, 0, 0},
    {UI_EDIT, IDC_FILE, 80, 10, 330, 24, nullptr, nullptr, 0, 0},
    {UI_BUTTON, IDC_BROWSE, 415, 10, 30, 24, "...", nullptr, 0, 0},
    {UI_CHECK, IDC_VIDEO_TRACK, 10, 46, 200, 22, "&Video track enable", nullptr, 0, 0},
    {UI_CHECK, IDC_FIXED_ASPECT, 30, 72, 150, 22, "&Fixed aspect", nullptr, 0, 0},
    {UI_CHECK, IDC_SQUARE_PIXEL, 190, 72, 150, 22, "S&quare pixel", nullptr, 0, 0},
    {UI_STATIC, -1, 30, 104, 50, 20, "Width:", nullptr, 0, 0},
    {UI_COMBO, IDC_WIDTH, 80, 100, 100, 26, nullptr, nullptr, 0, 0},
    {UI_STATIC, -1, 190, 104, 50, 20, "Height:", nullptr, 0, 0},
    {UI_COMBO, IDC_HEIGHT, 240, 100, 100, 26, nullptr, nullptr, 0, 0},
    {UI_BUTTON, IDC_VIDEO_SETTINGS, 30, 134, 160, 26, "Video settings (&1)", nullptr, 0, 0},
    {UI_CHECK, IDC_SOUND_TRACK, 10, 172, 200, 22, "&Sound track enable", nullptr, 0, 0},
    {UI_BUTTON, IDC_SOUND_SETTINGS, 30, 198, 160, 26, "Audio settings (&2)", nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 250, 240, 100, 26, "Begin e&xport", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 355, 240, 90, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kSetupTemplate = {
    16000, 455, 280, "QuickTime Setup", nullptr, kSetupControls, static_cast<int>(std::size(kSetupControls))};

// The record's window, which the dialogs belong to and stay over.
QWidget* HostWindow(const ExportObject& object)
{
    return QtWindowBinding::WidgetOf(object.record ? object.record->parent : 0);
}

class SetupDialog : public ui::Dialog {
public:
    SetupDialog(ExportObject& object, SetupModel& model)
        : ui::Dialog(HostWindow(object), kSetupTemplate), object_(object), model_(model)
    {
    }

protected:
    bool OnInitDialog() override
    {
        SetItemText(IDC_FILE, QString::fromStdString(model_.path));
        for (int id : {IDC_WIDTH, IDC_HEIGHT}) {
            auto* list = ItemAs<QComboBox>(id);
            // lineEdit() is null until the list is editable, so this must precede the connections
            // below.
            list->setEditable(true);
            // activated and textEdited report the user's actions, not changes made by code, so the
            // texts written by Fill and Show do not come back as input.
            connect(list, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
                model_.ChooseEntry(index);
                Show();
            });
            // Text that is not a number reaches the model as 0. Just the opposite field is
            // refreshed while typing: rewriting the typed one would disturb the cursor and a
            // half-entered number.
            connect(list->lineEdit(), &QLineEdit::textEdited, this, [this, id](const QString& text) {
                id == IDC_WIDTH ? model_.TypeWidth(text.toInt()) : model_.TypeHeight(text.toInt());
                ShowOther(id);
            });
            // Comes with Enter or the loss of focus. Now that typing is over, both fields can be
            // rewritten with what the model made of the value.
            connect(list->lineEdit(), &QLineEdit::editingFinished, this, [this, id] {
                id == IDC_WIDTH ? model_.LeaveWidth() : model_.LeaveHeight();
                Show();
            });
        }
        Fill();
        Show();
        return true;
    }

    // The four switches go on to the refresh at the end, since they can change the lists and the
    // enabled controls. The buttons return early because they leave the model alone. An ID not
    // listed returns false.
    bool OnCommand(int id, int code) override
    {
        switch (id) {
        case IDC_FIXED_ASPECT: model_.ClickFixedAspect(); break;
        case IDC_SQUARE_PIXEL: model_.ClickSquarePixel(); break;
        // Qt has already flipped the box when the click arrives. If the model refuses because the
        // sound track is off, Show puts the check mark back, so the return value is not needed.
        // The sound switch works the same way.
        case IDC_VIDEO_TRACK: model_.ToggleVideo(); break;
        case IDC_SOUND_TRACK: model_.ToggleSound(); break;
        case IDC_VIDEO_SETTINGS: SCRequestSequenceSettings(object_.image); return true;
        case IDC_SOUND_SETTINGS: SCRequestImageSettings(object_.sound); return true;
        case IDC_BROWSE: Browse(); return true;
        default: return false;
        }
        Fill();
        Show();
        return true;
    }

    void OnOK() override
    {
        model_.path = ItemText(IDC_FILE).toStdString();
        // The question is asked from inside BeginExport. A refusal keeps the dialog open with the
        // name selected for retyping; otherwise the base OnOK ends it and RunSetupDialog sees
        // IDOK.
        const bool begin = model_.BeginExport([](const std::string& path) {
            char text[1024];
            std::snprintf(text, sizeof text, kReplaceQuestion, path.c_str());
            return MessageBox(0, text, kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
        });
        if (!begin) {
            auto* edit = ItemAs<QLineEdit>(IDC_FILE);
            edit->setFocus();
            edit->selectAll();
            return;
        }
        ui::Dialog::OnOK();
    }

private:
    // The lists refilled; the typed texts stay in the edit fields.
    void Fill()
    {
        const std::pair<int, std::vector<int>> lists[] = {{IDC_WIDTH, model_.WidthList()},
                                                          {IDC_HEIGHT, model_.HeightList()}};
        for (const auto& [id, values] : lists) {
            auto* list = ItemAs<QComboBox>(id);
            // Clearing an editable list empties its edit field, and the first item added becomes
            // its text, so the text is saved before and put back after.
            const QString text = list->currentText();
            list->clear();
            for (int v : values)
                list->addItem(QString::number(v));
            list->setEditText(text);
        }
    }
    // Copies the model to the controls. Where both are called it runs after Fill, which restores
    // the old texts, so that the model's numbers win. The size controls and the video settings
    // follow the video track.
    void Show()
    {
        ItemAs<QComboBox>(IDC_WIDTH)->setEditText(QString::number(model_.width));
        ItemAs<QComboBox>(IDC_HEIGHT)->setEditText(QString::number(model_.height));
        ItemAs<QCheckBox>(IDC_FIXED_ASPECT)->setChecked(model_.fixedAspect);
        ItemAs<QCheckBox>(IDC_SQUARE_PIXEL)->setChecked(model_.squarePixel);
        ItemAs<QCheckBox>(IDC_VIDEO_TRACK)->setChecked(model_.video);
        ItemAs<QCheckBox>(IDC_SOUND_TRACK)->setChecked(model_.sound);
        EnableItem(IDC_SQUARE_PIXEL, model_.video && model_.SquarePixelEnabled());
        for (int id : {IDC_FIXED_ASPECT, IDC_WIDTH, IDC_HEIGHT, IDC_VIDEO_SETTINGS})
            EnableItem(id, model_.video);
        EnableItem(IDC_SOUND_SETTINGS, model_.sound);
    }
    // The other dimension follows a typed one.
    void ShowOther(int typed)
    {
        if (typed == IDC_WIDTH)
            ItemAs<QComboBox>(IDC_HEIGHT)->setEditText(QString::number(model_.height));
        else
            ItemAs<QComboBox>(IDC_WIDTH)->setEditText(QString::number(model_.width));
    }
    // Asks for a name to save under, starting from the text in the field. The choice goes back to
    // the field alone; the model receives it in OnOK. Cancelling leaves the field as it was.
    void Browse()
    {
        FileDialogRequest request;
        request.open = false;
        request.filter = "QuickTime (*.mov)|*.mov|All files (*.*)|*.*||";
        request.defaultExt = "mov";
        request.fileName = ItemText(IDC_FILE).toStdString();
        request.flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
        std::vector<std::string> chosen;
        if (FileDialog(request, chosen) == IDOK && !chosen.empty())
            SetItemText(IDC_FILE, QString::fromStdString(chosen.front()));
    }

    ExportObject& object_;
    SetupModel& model_;
};

// The texts "0%" and "Unknown" stand until the first Update, about a second after the start. For a
// track that is off "0%" stays, as Update skips it.
const UiControlTemplate kProgressControls[] = {
    {UI_STATIC, -1, 10, 12, 60, 20, "Video:", nullptr, 0, 0},
    {UI_PROGRESS, IDC_VIDEO_BAR, 70, 10, 240, 22, nullptr, nullptr, 0, 0},
    {UI_STATIC, IDC_VIDEO_PERCENT, 320, 12, 50, 20, "0%", nullptr, 0, 0},
    {UI_STATIC, -1, 10, 42, 60, 20, "Sound:", nullptr, 0, 0},
    {UI_PROGRESS, IDC_SOUND_BAR, 70, 40, 240, 22, nullptr, nullptr, 0, 0},
    {UI_STATIC, IDC_SOUND_PERCENT, 320, 42, 50, 20, "0%", nullptr, 0, 0},
    {UI_STATIC, -1, 10, 74, 100, 20, "Elapsed:", nullptr, 0, 0},
    {UI_STATIC, IDC_ELAPSED, 110, 74, 100, 20, "Unknown", nullptr, 0, 0},
    {UI_STATIC, -1, 10, 98, 100, 20, "Remaining:", nullptr, 0, 0},
    {UI_STATIC, IDC_REMAINING, 110, 98, 100, 20, "Unknown", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 280, 94, 90, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kProgressTemplate = {15013,
                                            380,
                                            130,
                                            "QuickTime Conversion Progress",
                                            nullptr,
                                            kProgressControls,
                                            static_cast<int>(std::size(kProgressControls))};

const UiControlTemplate kNoticeControls[] = {{UI_STATIC, -1, 10, 10, 200, 20, "Cancelling...", nullptr, 0, 0}};
// The final 1 is the number of controls, written out by hand: it must grow with kNoticeControls.
const UiDialogTemplate kNoticeTemplate = {15014, 220, 40, "QuickTime", nullptr, kNoticeControls, 1};

class ProgressDialog : public ui::Dialog {
public:
    explicit ProgressDialog(ExportObject& object) : ui::Dialog(HostWindow(object), kProgressTemplate), object_(object)
    {
        start_ = std::chrono::steady_clock::now();
        // The timer fires when events are processed, so during the export Update runs from within
        // the pump, on the dialog's own thread.
        connect(&timer_, &QTimer::timeout, this, [this] { Update(); });
        timer_.start(1000);
    }

protected:
    bool OnInitDialog() override
    {
        for (int id : {IDC_VIDEO_BAR, IDC_VIDEO_PERCENT})
            EnableItem(id, object_.videoOn);
        for (int id : {IDC_SOUND_BAR, IDC_SOUND_PERCENT})
            EnableItem(id, object_.soundOn);
        return true;
    }
    // Sets the flag instead of closing: the base OnCancel is not called, and the dialog stays
    // until the work has returned. The data procedures and the pump read the flag. A second cancel
    // is ignored without asking again.
    void OnCancel() override
    {
        if (object_.cancelled || MessageBox(0, kCancelQuestion, kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        object_.cancelled = true;
        EnableItem(IDCANCEL, false);
        // The notice is a child widget and also owned by notice_. The member is destroyed before
        // the base class deletes its children, so the notice is deleted once.
        notice_ = std::make_unique<ui::Dialog>(this, kNoticeTemplate);
        notice_->show();
    }

private:
    void Update()
    {
        if (object_.cancelled)
            return;
        const long long video = object_.videoProgress;
        const long long sound = object_.soundProgress;
        // -1 marks a track that is off. Percent rounds to the nearest: 4096 gives (409600 + 4096)
        // / 8192 = 50.
        const std::pair<int, long long> parts[] = {{IDC_VIDEO_BAR, object_.videoOn ? video : -1},
                                                   {IDC_SOUND_BAR, object_.soundOn ? sound : -1}};
        for (const auto& [bar, progress] : parts) {
            if (progress < 0)
                continue;
            const int percent = Progress::Percent(progress);
            ItemAs<QProgressBar>(bar)->setValue(percent);
            SetItemText(bar + 1, QString::asprintf("%d%%", percent));
        }
        const long long elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
        SetItemText(IDC_ELAPSED, QString::fromStdString(Progress::Clock(elapsed)));
        const std::string remaining = Progress::Remaining(elapsed, video, sound, object_.videoOn, object_.soundOn);
        // An empty result keeps the text shown before, which is "Unknown" at first.
        if (!remaining.empty())
            SetItemText(IDC_REMAINING, QString::fromStdString(remaining));
    }

    ExportObject& object_;
    QTimer timer_;
    std::chrono::steady_clock::time_point start_;
    std::unique_ptr<ui::Dialog> notice_;
};

} // namespace

bool RunSetupDialog(ExportObject& object, SetupModel& model)
{
    SetupDialog dialog(object, model);
    return dialog.DoModal() == IDOK;
}

int RunWithProgress(ExportObject& object, const std::function<int(const exportfeed::Pump&)>& work)
{
    ProgressDialog dialog(object);
    dialog.Start();
    // The host window takes no input while the export runs.
    dialog.setWindowModality(Qt::WindowModal);
    dialog.show();
    // The work runs on this thread, so the dialog repaints and takes the Cancel click when the
    // work calls the pump. A long stretch without a call freezes it.
    return work([&] {
        QApplication::processEvents();
        return !object.cancelled;
    });
}

} // namespace expmoov
