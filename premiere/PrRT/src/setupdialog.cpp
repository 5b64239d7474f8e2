/*
 * Shows the setup values as check boxes and radio buttons and takes them back on OK. The control
 * table fixes layout and ids, OnInitDialog sets the buttons from the caller's values, and OnOK
 * reads them back into the same object before the base class ends the dialog. Cancel has no
 * override here, so the values then stay as they were.
 */
#include "setupdialog.h"

#include <QAbstractButton>
#include <QApplication>

namespace {

// Each row gives kind, id, position, size and the English and Japanese texts. UI_GROUPSTART stands
// on the first radio button of each of the four sets, so a button added to a set belongs after
// that row. The Decision frame has an id of its own, unlike the other frames with -1, because
// OnInitDialog must find it to hide it.
const UiControlTemplate kControls[] = {
    {UI_CHECK, kSetupMonitorOut, 12, 10, 330, 20, "&Enable monitor out preview", "ﾌﾟﾚﾋﾞｭｰをﾓﾆﾀｰ出力する(&E)", 0, 0},
    {UI_CHECK, kSetupBufferStatus, 12, 32, 330, 20, "Show &buffer status", "ﾊﾞｯﾌｧｰｽﾃｰﾀｽを表示(&B)", 0, 0},
    {UI_CHECK, kSetupStopAtDrop, 12, 54, 330, 20, "Stop &playback at frame drop", "間に合わない再生は停止する(&P)", 0,
     0},
    {UI_CHECK, kSetupQuickTransparency, 12, 76, 330, 20, "&Quick Transparency", "簡易透明度設定(&Q)", 0, 0},
    {UI_GROUP, -1, 8, 104, 344, 70, "Color Space", "色空間", 0, 0},
    {UI_RADIO, kSetupYCbCr, 20, 124, 320, 20, "&YCbCr (ITU-R BT.601 Compatible)", "&YCbCr (ITU-R BT.601準拠)", 0,
     UI_GROUPSTART},
    {UI_RADIO, kSetupRgbEmulation, 20, 146, 320, 20, "&RGB Emulation", "&RGBエミュレーション", 0, 0},
    {UI_GROUP, -1, 8, 182, 168, 92, "Overlay quality", "ｵｰﾊﾞｰﾚｲ表示の品質", 0, 0},
    {UI_RADIO, kSetupHigh, 20, 202, 150, 20, "&High", "高(&H)", 0, UI_GROUPSTART},
    {UI_RADIO, kSetupMid, 20, 224, 150, 20, "&Mid", "中(&M)", 0, 0},
    {UI_RADIO, kSetupLow, 20, 246, 150, 20, "&Low", "低(&L)", 0, 0},
    {UI_GROUP, -1, 184, 182, 168, 92, "Performance", "ﾊﾟﾌｫｰﾏﾝｽ", 0, 0},
    {UI_RADIO, kSetupStandard, 196, 202, 150, 20, "Standar&d", "標準(&D)", 0, UI_GROUPSTART},
    {UI_RADIO, kSetupQuickResponse, 196, 224, 150, 20, "Quick re&sponse", "反応速度優先(&S)", 0, 0},
    {UI_GROUP, kSetupDecision, 8, 282, 344, 70, "Decision", "ﾘｱﾙﾀｲﾑ判定", 0, 0},
    {UI_RADIO, kSetupAllRendering, 20, 302, 320, 20, "All &Rendering", "ﾚﾝﾀﾞﾘﾝｸﾞ(&R)", 0, UI_GROUPSTART},
    {UI_RADIO, kSetupAllRealtime, 20, 324, 320, 20, "All Real&time", "ﾘｱﾙﾀｲﾑ(&T)", 0, 0},
    {UI_DEFBUTTON, IDOK, 192, 364, 76, 24, "OK", nullptr, 0, 0},
    {UI_BUTTON, IDCANCEL, 276, 364, 76, 24, "Cancel", "ｷｬﾝｾﾙ", 0, 0},
};

const UiDialogTemplate kTemplate = {22014,
                                    360,
                                    398,
                                    "Tirvane Swiftline Playback Setup",
                                    "Tirvane Swiftline再生設定",
                                    kControls,
                                    static_cast<int>(std::size(kControls))};

// The index is the stored overlay quality: 0 high, 1 mid, 2 low. OnInitDialog and OnOK both rely
// on this order.
constexpr int kQualityIds[] = {kSetupHigh, kSetupMid, kSetupLow};

} // namespace

// Keeps a reference, so the values must outlive the dialog.
RtSetupDialog::RtSetupDialog(RtSetupValues& values) : ui::Dialog(nullptr, kTemplate), values_(values) {}

// A control that isn't found counts as unchecked.
bool RtSetupDialog::Checked(int id) const
{
    const auto* button = ItemAs<QAbstractButton>(id);
    return button && button->isChecked();
}

void RtSetupDialog::Check(int id, bool on)
{
    if (auto* button = ItemAs<QAbstractButton>(id))
        button->setChecked(on);
}

bool RtSetupDialog::OnInitDialog()
{
    const RtPrefs& o = values_.options;
    Check(kSetupMonitorOut, o.monitorOut != 0);
    Check(kSetupBufferStatus, o.bufferStatus != 0);
    Check(kSetupStopAtDrop, o.stopAtFrameDrop != 0);
    Check(kSetupQuickTransparency, o.quickTransparency != 0);
    Check(o.colourSpace == kRtRgbEmulation ? kSetupRgbEmulation : kSetupYCbCr, true);
    // The quality comes from an ini file and may hold any number: 7 or -1 would index past the
    // table, so both select High.
    Check(kQualityIds[values_.overlayQuality >= 0 && values_.overlayQuality <= 2 ? values_.overlayQuality : 0], true);
    Check(o.performance == kRtQuickResponse ? kSetupQuickResponse : kSetupStandard, true);
    Check(o.decision == kRtDecideAllRealtime ? kSetupAllRealtime : kSetupAllRendering, true);
    // The hidden radio buttons were still set above, so OnOK reads the decision back from them as
    // usual.
    for (const int id : {int(kSetupDecision), int(kSetupAllRendering), int(kSetupAllRealtime)})
        if (QWidget* item = Item(id))
            item->setVisible(!values_.hideDecision);
    return true;
}

void RtSetupDialog::OnOK()
{
    RtPrefs& o = values_.options;
    o.monitorOut = Checked(kSetupMonitorOut);
    o.bufferStatus = Checked(kSetupBufferStatus);
    o.stopAtFrameDrop = Checked(kSetupStopAtDrop);
    o.quickTransparency = Checked(kSetupQuickTransparency);
    o.colourSpace = Checked(kSetupRgbEmulation) ? kRtRgbEmulation : kRtYCbCr;
    o.performance = Checked(kSetupQuickResponse) ? kRtQuickResponse : kRtStandard;
    o.decision = Checked(kSetupAllRealtime) ? kRtDecideAllRealtime : kRtDecideAllRendering;
    // With none of the three checked, the earlier quality stays.
    for (int q = 0; q < 3; ++q)
        if (Checked(kQualityIds[q]))
            values_.overlayQuality = q;
    ui::Dialog::OnOK();
}

// Widgets need a QApplication; a bare QCoreApplication fails the cast too. The Cancel answer makes
// RunSetup leave the preferences block and the ini file alone.
int ShowSetupDialog(RtSetupValues& values)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return IDCANCEL;
    RtSetupDialog dialog(values);
    return dialog.DoModal();
}
