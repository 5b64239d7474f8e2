#include "navicontrols/navitexts.h"

#include "platform/dialogs.h"

namespace navi {

namespace {

const UiString kStrings[] = {
    {6000, "KOVA", nullptr},
    {6020, "Cannot capture content images in this status", nullptr},
    {6060, "Wrong format", "ﾌｫｰﾏｯﾄ形式が違います"},
    {6070, "Wrong version", nullptr},
    {6090, "%1 <%2>", nullptr},
    {6110, "Not enough memory for loading contents data,\nor no image", nullptr},
    {6100, "Jump Search", nullptr},
    {6120, "Failed CreateContents", "ｺﾝﾃﾝﾂ映像の作成に失敗しました"},
    {6130, "The list could not be read whole; it is not saved over this file", nullptr},
    {6500, "Hardware is not available or is not functioning",
     "ハードウェアに正しくアクセスできません。\nプログラムを強制終了します。"},
    {8000,
     "The DV camcorder is not connected, or turned off.\nPlease connect a DV camcorder and set it to tape "
     "playback mode.",
     nullptr},
    {8010, "The DV camcorder is in camera mode.\nPlease switch to tape playback mode.", nullptr},
    {8020, "Can't start search at the present tape position", nullptr},
};

} // namespace

const ui::StringTable& NaviStrings()
{
    static const ui::StringTable table(kStrings);
    return table;
}

std::string FailureText(int id)
{
    return NaviStrings().Load(6090).arg(NaviStrings().Load(id), NaviStrings().Load(6000)).toStdString();
}

void ShowFailure(int id) { MessageBox(0, FailureText(id).c_str(), "KoNavi", MB_OK); }

} // namespace navi
