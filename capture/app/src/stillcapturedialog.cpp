/*
 * Saves a still picture from the video source to an image file, with a dialog for its name, size,
 * field and filtering. Capture leads the way: it shows the dialog if set, settles the name, asks
 * about overwriting and checks buffers and folder. GrabAndSave then takes two frames, BuildPicture
 * makes one 24-bit picture of them, and the result is scaled if needed and written. The dialog
 * edits working_, and OnOK copies the choices to settings_, which the capture uses. The buffers
 * are kept from one capture to the next.
 */
#include "stillcapturedialog.h"

#include "kovideo/capturename.h"
#include "media/scale.h"
#include "picio.h"
#include "platform/dialogs.h"
#include "platform/profile.h"
#include "settings.h"
#include "suite/numberedpath.h"
#include "zrsoftdv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <new>
#include <optional>
#include <sstream>

namespace kovideo {

namespace {

using D = StillCaptureDialog;
namespace fs = std::filesystem;

// The two size labels are only starting texts; OnInitDialog replaces them to suit PAL or NTSC and
// wide pictures.
const UiControlTemplate kControls[] = {
    {UI_STATIC, -1, 12, 14, 80, 20, "&BMP File :", nullptr, 0, 0},
    {UI_EDIT, D::IDC_FILE, 92, 12, 250, 24, nullptr, nullptr, 0, 0},
    {UI_BUTTON, D::IDC_BROWSE, 350, 12, 90, 24, "B&rowse...", nullptr, 0, 0},
    {UI_CHECK, D::IDC_OPEN_DIALOG, 12, 44, 330, 22, "Open this dialog box when capturing", nullptr, 0, 0},
    {UI_CHECK, D::IDC_AUTO_NAME, 12, 68, 330, 22, "&Set new file names automatically", nullptr, 0, 0},
    {UI_CHECK, D::IDC_CONFIRM, 12, 92, 330, 22, "Confirm when over&writing a file", nullptr, 0, 0},
    {UI_GROUP, -1, 12, 122, 140, 80, "Size", nullptr, 0, 0},
    {UI_RADIO, D::IDC_LARGE, 22, 144, 124, 22, "720 x 480(&L)", nullptr, 0, UI_GROUPSTART},
    {UI_RADIO, D::IDC_SQUARE, 22, 170, 124, 22, "640 x 480(&Q)", nullptr, 0, 0},
    {UI_GROUP, -1, 160, 122, 136, 104, "Capture Field", nullptr, 0, 0},
    {UI_RADIO, D::IDC_FRAME, 170, 144, 120, 22, "&Frame", nullptr, 0, UI_GROUPSTART},
    {UI_RADIO, D::IDC_ODD, 170, 170, 120, 22, "&Odd Field", nullptr, 0, 0},
    {UI_RADIO, D::IDC_EVEN, 170, 196, 120, 22, "&Even Field", nullptr, 0, 0},
    {UI_GROUP, -1, 304, 122, 136, 104, "Filtering", nullptr, 0, 0},
    {UI_RADIO, D::IDC_NO_FILTER, 314, 144, 120, 22, "&No filtering", nullptr, 0, UI_GROUPSTART},
    {UI_RADIO, D::IDC_MOTION, 314, 170, 120, 22, "&Motion only", nullptr, 0, 0},
    {UI_RADIO, D::IDC_FULL, 314, 196, 120, 22, "Full s&creen", nullptr, 0, 0},
    {UI_DEFBUTTON, IDOK, 250, 240, 90, 26, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 350, 240, 90, 26, "Cancel", nullptr, 0, 0},
};
const UiDialogTemplate kTemplate = {
    D::IDD, 452, 280, "Save as still image", nullptr, kControls, static_cast<int>(std::size(kControls))};

constexpr int kWritableTypes = 30;

std::string WritableTypesFilter()
{
    // A null list becomes an empty text, as a std::string must not be built from null.
    const char* list = IMG_GetExtensionList(kWritableTypes);
    return list ? list : "";
}

std::string CurrentFolder()
{
    // With the error code, a folder that can't be read gives an empty text instead of an
    // exception.
    std::error_code error;
    return fs::current_path(error).string();
}

std::string Lower(std::string text)
{
    // The unsigned char parameter matters: tolower is undefined for the negative values that a
    // plain char may hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string WithExtension(const std::string& name, const char* extension)
{
    return fs::path(name).replace_extension(extension).string();
}

// An existing name raised until it is free; the folder is read once.
// Nothing when no free name is found, so that no picture overwrites a file.
std::optional<std::string> FreeStillName(const std::string& name)
{
    std::error_code error;
    if (!fs::exists(name, error))
        return name;
    return koedit::NextFreeNumberedPath(name, IncrementFileNumber);
}

std::string ExtensionWithoutDot(const std::string& name)
{
    // "shot.bmp" gives "bmp". An empty extension is returned as it is, since substr(1) on it would
    // throw.
    const std::string extension = fs::path(name).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

bool Exists(const std::string& name)
{
    std::error_code error;
    return fs::exists(name, error);
}

} // namespace

StillSettings StillSettings::Read()
{
    StillSettings s;
    s.square = ConfigInt("StillCapSquare", 1);
    s.field = ConfigInt("StillCapField", 0);
    s.mode = ConfigInt("StillCapMode", 0);
    s.openDialog = ConfigInt("StillCapOpenDialog", 1);
    s.createFileName = ConfigInt("StillCapCreateFileName", 0);
    s.chkOverwrite = ConfigInt("StillCapChkOverwrite", 1);
    // Without a stored folder the program's current one serves.
    s.openDir = ConfigText("StillCapOpenDir", CurrentFolder().c_str());
    s.fileType = ConfigInt("StillCapFileType", 1);
    return s;
}

void StillSettings::Write() const
{
    // The folder and file type are left out here; WriteFolderAndType stores them after a file
    // dialog.
    WriteConfigInt("StillCapSquare", square);
    WriteConfigInt("StillCapField", field);
    WriteConfigInt("StillCapMode", mode);
    WriteConfigInt("StillCapOpenDialog", openDialog);
    WriteConfigInt("StillCapCreateFileName", createFileName);
    WriteConfigInt("StillCapChkOverwrite", chkOverwrite);
}

void StillSettings::WriteFolderAndType() const
{
    WritePrivateProfileString("Config", "StillCapOpenDir", openDir.c_str(), KoVideoProfile());
    WriteConfigInt("StillCapFileType", fileType);
}

std::string WritableStillName(const std::string& name)
{
    // A file type of 0 means the image library doesn't know the extension, and .bmp then replaces
    // it.
    return IMG_GetQTFileType(name.c_str(), 0) == 0 ? WithExtension(name, ".bmp") : name;
}

// The filter list alternates descriptions and patterns, parted by '|', with ';' between the
// patterns of one type. The answer is the type's place from 0, or -1: in
// "BMP|*.bmp|JPEG|*.jpg;*.jpeg" the name "a.JPG" gives 1.
int StillFilterIndex(const std::string& name)
{
    const std::string extension = Lower(fs::path(name).extension().string());
    if (extension.empty())
        return -1;
    std::stringstream pairs(WritableTypesFilter());
    std::string description, patterns;
    // Both halves of a pair must be read, so a description left over at the end is ignored.
    for (int index = 0; std::getline(pairs, description, '|') && std::getline(pairs, patterns, '|'); ++index) {
        std::stringstream each(patterns);
        for (std::string pattern; std::getline(each, pattern, ';');)
            if (Lower(pattern) == "*" + extension)
                return index;
    }
    return -1;
}

StillCaptureDialog::StillCaptureDialog(QWidget* parent, bool pal, StillSource source)
    : Dialog(parent, kTemplate), pal_(pal), height_(pal ? 576 : 480), source_(std::move(source)),
      settings_(StillSettings::Read())
{
    // The destructor's IMG_Terminate pairs with this call, so the image library stays ready as
    // long as the dialog object lives.
    IMG_Initialize();
    fileName_ = DefaultStillName(settings_.openDir, settings_.fileType);
    // A failure here isn't final: Capture tries again when buffersReady_ is false.
    MakeBuffers();
}

StillCaptureDialog::~StillCaptureDialog() { IMG_Terminate(); }

bool StillCaptureDialog::MakeBuffers()
{
    try {
        // A DV frame has 144000 bytes in PAL and 120000 in NTSC. YUY2 takes two bytes a pixel, the
        // finished picture three.
        const std::size_t frameBytes = pal_ ? 144000 : 120000, lineBytes = kStillWidth * 2;
        frameA_.assign(frameBytes, 0);
        frameB_.assign(frameBytes, 0);
        yuy2A_.assign(lineBytes * height_, 0);
        yuy2B_.assign(lineBytes * height_, 0);
        picture_.assign(static_cast<std::size_t>(kStillWidth) * 3 * height_, 0);
        filter_ = std::make_unique<FieldFilter>(height_);
        // Set last, so that a failed allocation can't leave it true; the handler gives back
        // whatever was already made.
        buffersReady_ = true;
    } catch (const std::bad_alloc&) {
        FreeBuffers();
    }
    return buffersReady_;
}

void StillCaptureDialog::FreeBuffers()
{
    // Swapping with an empty vector releases the memory, where clear() would keep the capacity.
    for (std::vector<BYTE>* buffer : {&frameA_, &frameB_, &yuy2A_, &yuy2B_, &picture_})
        std::vector<BYTE>().swap(*buffer);
    filter_.reset();
    buffersReady_ = false;
}

bool StillCaptureDialog::OnInitDialog()
{
    // The dialog works on a copy, so Cancel leaves the size, field, filter and check box choices
    // as they were.
    working_ = settings_;
    // The source may come without a wide function; the picture then counts as not wide.
    const bool wide = source_.wide && source_.wide();
    SetItemText(IDC_LARGE, wide ? (pal_ ? "1024 x 576(&L)" : "856 x 480(&L)") : (pal_ ? "720 x 576(&L)" : "720 x 480(&L)"));
    SetItemText(IDC_SQUARE, pal_ ? "720 x 540(&Q)" : "640 x 480(&Q)");
    EnableItem(IDC_SQUARE, !wide);
    // A wide picture shows the large size without touching working_.square, so the stored choice
    // survives for normal pictures.
    ItemAs<QAbstractButton>(wide || !working_.square ? IDC_LARGE : IDC_SQUARE)->setChecked(true);
    // Fields 0, 1 and 2 are added to IDC_FRAME, so the ids of Frame, Odd and Even must stay
    // consecutive. The clamp keeps a stray profile value on one of the three.
    ItemAs<QAbstractButton>(IDC_FRAME + std::clamp(working_.field, 0, 2))->setChecked(true);
    // Ordered by the stored mode, not by place in the dialog: mode 1 is full screen and mode 2
    // motion only, though Motion stands second.
    static const int kFilterButtons[] = {IDC_NO_FILTER, IDC_FULL, IDC_MOTION};
    ItemAs<QAbstractButton>(kFilterButtons[std::clamp(working_.mode, 0, 2)])->setChecked(true);
    EnableFilterButtons();
    ItemAs<QAbstractButton>(IDC_OPEN_DIALOG)->setChecked(working_.openDialog != 0);
    ItemAs<QAbstractButton>(IDC_AUTO_NAME)->setChecked(working_.createFileName != 0);
    ItemAs<QAbstractButton>(IDC_CONFIRM)->setChecked(working_.chkOverwrite != 0);
    // When no free name is found the old one stays in the field; Capture searches again before
    // saving.
    if (working_.createFileName)
        fileName_ = FreeStillName(fileName_).value_or(fileName_);
    SetItemText(IDC_FILE, QString::fromStdString(fileName_));
    return true;
}

void StillCaptureDialog::EnableFilterButtons()
{
    // The loop needs the filter ids consecutive from IDC_NO_FILTER to IDC_FULL. The buttons are
    // disabled for a whole frame, but the chosen mode is kept.
    for (int id = IDC_NO_FILTER; id <= IDC_FULL; ++id)
        EnableItem(id, working_.field != kStillFrame);
}

bool StillCaptureDialog::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return false;
    switch (id) {
    case IDC_BROWSE: Browse(); return true;
    // The check boxes flip the working value instead of reading the button, so they rely on
    // OnInitDialog having set both alike.
    case IDC_OPEN_DIALOG: working_.openDialog = !working_.openDialog; return true;
    case IDC_AUTO_NAME: working_.createFileName = !working_.createFileName; return true;
    case IDC_CONFIRM: working_.chkOverwrite = !working_.chkOverwrite; return true;
    case IDC_LARGE: working_.square = 0; return true;
    case IDC_SQUARE: working_.square = 1; return true;
    case IDC_FRAME:
    case IDC_ODD:
    case IDC_EVEN:
        // The id's distance from IDC_FRAME is the field number: IDC_EVEN gives 2.
        working_.field = id - IDC_FRAME;
        EnableFilterButtons();
        return true;
    case IDC_NO_FILTER: working_.mode = kStillNoFiltering; return true;
    case IDC_MOTION: working_.mode = kStillMotionOnly; return true;
    case IDC_FULL: working_.mode = kStillFullScreen; return true;
    default: return false;
    }
}

void StillCaptureDialog::OnOK()
{
    // Copied one by one, not as a whole: Browse writes openDir and fileType straight into
    // settings_, and working_ still holds their older values.
    settings_.square = working_.square;
    settings_.field = working_.field;
    settings_.mode = working_.mode;
    settings_.openDialog = working_.openDialog;
    settings_.createFileName = working_.createFileName;
    settings_.chkOverwrite = working_.chkOverwrite;
    fileName_ = WritableStillName(ItemText(IDC_FILE).toStdString());
    settings_.Write();
    done(IDOK);
}

void StillCaptureDialog::Browse()
{
    const std::string shown = ItemText(IDC_FILE).toStdString();
    const int index = StillFilterIndex(shown);
    FileDialogRequest request;
    request.owner = source_.owner;
    request.open = false;
    request.filter = WritableTypesFilter();
    request.defaultExt = "bmp";
    request.folder = settings_.openDir;
    request.fileName = shown;
    request.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
    std::vector<std::string> chosen;
    const bool taken = FileDialog(request, chosen) == IDOK && !chosen.empty();
    // Only the edit field changes; fileName_ follows in OnOK, so a Cancel keeps the former name.
    if (taken)
        SetItemText(IDC_FILE, QString::fromStdString(WritableStillName(chosen.front())));
    // Where the file dialog ended is the folder of the next default name.
    settings_.openDir = taken ? fs::path(chosen.front()).parent_path().string() : CurrentFolder();
    settings_.fileType = index;
    // Stored at once, so the folder is remembered even if the still dialog is then cancelled.
    settings_.WriteFolderAndType();
}

bool StillCaptureDialog::ConfirmOverwrite()
{
    // A newly chosen name goes through the same test again. The loop ends with true when the name
    // is free, the user says Yes or the check is off, and with false when the file dialog is
    // cancelled.
    while (settings_.chkOverwrite && Exists(fileName_)) {
        int index = StillFilterIndex(fileName_);
        if (index < 0) {
            fileName_ = WithExtension(fileName_, ".bmp");
            index = 0;
        }
        const std::string question = fileName_ + "\nThis file already exists.\n\nOverwrite existing file?";
        if (MessageBox(source_.owner, question.c_str(), "KoVideo", MB_YESNO | MB_ICONEXCLAMATION) == IDYES)
            return true;
        FileDialogRequest request;
        request.owner = source_.owner;
        request.open = false;
        request.filter = WritableTypesFilter();
        request.defaultExt = ExtensionWithoutDot(fileName_);
        request.folder = settings_.openDir;
        request.fileName = fileName_;
        request.flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
        std::vector<std::string> chosen;
        const bool taken = FileDialog(request, chosen) == IDOK && !chosen.empty();
        settings_.openDir = taken ? fs::path(chosen.front()).parent_path().string() : CurrentFolder();
        settings_.fileType = index + 1;
        settings_.WriteFolderAndType();
        if (!taken)
            return false;
        fileName_ = WritableStillName(chosen.front());
    }
    return true;
}

void StillCaptureDialog::Capture()
{
    // With the dialog switched off, the stored settings and the current fileName_ are used as they
    // are.
    if (settings_.openDialog && DoModal() != IDOK)
        return;
    // Needed when the dialog was skipped, since the name then hasn't passed through OnOK.
    fileName_ = WritableStillName(fileName_);
    if (settings_.createFileName) {
        const std::optional<std::string> free = FreeStillName(fileName_);
        // With no free number left the capture ends here, before a frame is grabbed.
        if (!free)
            return;
        fileName_ = *free;
    }
    if (!ConfirmOverwrite())
        return;
    const HWND owner = source_.owner;
    // Allocates again if an earlier try failed, as memory may have become free since.
    if (!buffersReady_ && !MakeBuffers()) {
        MessageBox(owner, kNoMemory, "KoVideo", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const fs::path folder = fs::path(fileName_).parent_path();
    std::error_code error;
    // A bare file name has an empty parent path, which stands for the current folder.
    if (!fs::is_directory(folder.empty() ? fs::path(".") : folder, error)) {
        MessageBox(owner, kWriteFailed, "KoVideo", MB_OK | MB_ICONSTOP);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A method of its own, so that its early returns still reach the line that restores the
    // cursor.
    GrabAndSave();
    QApplication::restoreOverrideCursor();
}

bool StillCaptureDialog::BuildPicture()
{
    // The marks go into the DV data itself, so this must come before the decoding below.
    for (std::vector<BYTE>* frame : {&frameA_, &frameB_})
        MarkStillFields(frame->data(), pal_, settings_.field, settings_.mode);
    // Without a filter only the first frame is used, decoded straight to 24 bits.
    if (!StillFilterOn(settings_.field, settings_.mode)) {
        BITMAPINFOHEADER header{};
        header.biSize = sizeof header;
        header.biWidth = kStillWidth;
        header.biHeight = height_; // bottom-up, as the image library takes it
        header.biPlanes = 1;
        header.biBitCount = 24;
        return SoftCodecDecodeDV(frameA_.data(), &header, picture_.data()) == 0;
    }
    // The filter compares two frames in YUY2, so both are decoded to that format first and the
    // filter writes the finished picture.
    const BITMAPINFOHEADER header = ZrSoftDvYuy2Header(height_);
    // The decoder answers 0 for success; if either frame fails, no picture is made and GrabAndSave
    // writes no file.
    if (SoftCodecDecodeDV(frameA_.data(), &header, yuy2A_.data()) != 0 ||
        SoftCodecDecodeDV(frameB_.data(), &header, yuy2B_.data()) != 0)
        return false;
    filter_->Run(yuy2A_.data(), yuy2B_.data(), settings_.field, settings_.mode, picture_.data());
    return true;
}

void StillCaptureDialog::GrabAndSave()
{
    // The order matters: the grab fills both frames before BuildPicture reads them, and a missing
    // or failed grab stops the rest.
    if (!source_.grabFramePair || !source_.grabFramePair(frameA_.data(), frameB_.data()) || !BuildPicture())
        return;
    const StillSize size = StillOutputSize(pal_, source_.wide && source_.wide(), settings_.square != 0);
    // A picture already at the decoded size is saved directly, without a scaled copy.
    if (size.width == kStillWidth && size.height == height_) {
        IMG_Save_RGB(fileName_.c_str(), picture_.data(), size.width, size.height, 24, size.width, size.height);
        return;
    }
    // Rows are rounded up to a multiple of four bytes: a width of 640 gives 1920 and stays, 641
    // would give 1923 and become 1924.
    const LONG stride = (size.width * 3 + 3) & ~3;
    std::vector<BYTE> scaled;
    try {
        scaled.assign(static_cast<std::size_t>(stride) * size.height, 0);
    } catch (const std::bad_alloc&) {
        // Without memory for the scaled copy, no file is written.
        return;
    }
    StretchBilinear(scaled.data(), picture_.data(), {0, 0, size.width, size.height}, {0, 0, kStillWidth, height_},
                    stride, 3);
    IMG_Save_RGB(fileName_.c_str(), scaled.data(), size.width, size.height, 24, size.width, size.height);
}

} // namespace kovideo
