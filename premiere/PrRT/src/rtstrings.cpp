/*
 * Looks up the module's messages by number in a fixed table, picks the language from the
 * environment at each call, and shows them in a message box.
 */
#include "rtstrings.h"

#include "platform/dialogs.h"

#include <cstdlib>
#include <cstring>

namespace {

// Both texts must be present in each row, since RtString hands out either one without checking it
// for null.
struct Text {
    int id;
    const char* english;
    const char* japanese;
};

// Adjacent literals join into one string, so a row stays at three fields however many source lines
// its texts take.
constexpr Text kTexts[] = {
    {1,
     "This plugin cannot operate with the current project settings.\nCheck the settings. For more details, read the "
     "manual.",
     "このプラグインは、現在のプロジェクト設定では動作しません。\nプロジェクトの設定をご確認ください。\n詳しくはマニュ"
     "アルをご覧ください。"},
    {2, "Stop playback. Frame drop has occured.", "処理が間に合わないため再生を停止します"},
    {3, "Stop playback. PCI bus is busy.", "ＰＣＩバスの負荷が大きいので再生が間に合いません"},
    {4, "There is not enough system resource.", "システムリソースが不足しています。"},
    {5, "Stop SyncRec.. Frame drop has occured.", "処理が間に合わないためSyncRecを中断しました。"},
    {6, "The hardware is used by other applications.", "他のアプリケーションでハードウェアが使用されています。"},
    {7, "Stop SyncRec. The DV device disconnected.", "DV機器が取り外されました。"},
    {8, "Cannot load BIXAPI.DLL.", "BIXAPI.DLLが見つかりません。"},
    {9, "BIXAPI.DLL is too old.", "BIXAPI.DLLのバージョンが古すぎます。"},
    {100, "Do you need to reevaluate the real-time playback performance?", "ﾘｱﾙﾀｲﾑ可能性の再評価を行いますか？"},
    {101, "This Premiere doesn't supported real time function.\nThe Tirvane TessalyRT is startup in rendering mode.",
     "このPremiereでは、リアルタイム機能がサポートされていません。\nTirvane "
     "TessalyRTはレンダリングモードで起動します。"},
    {102, "Rebuild timeline.", "タイムラインの再構築をします。"},
    {103,
     "Since a hardware setting was changed, timelie needs to be rebuilt.\nPlease rebuilding timeline by pushing "
     "[Playback Settings] button in [Project]-[Project Settings]-[General] menu.",
     "ハードウェア設定が変更されたのでタイムラインを再構築する必要があります。\n[プロジェクト]-[プロジェクト設定]-["
     "一般]の[再生設定]"},
};

bool Japanese()
{
    // An unset LANG gives English; "ja_JP.UTF-8" matches by its first two letters.
    const char* lang = std::getenv("LANG");
    return lang && std::strncmp(lang, "ja", 2) == 0;
}

} // namespace

const char* RtString(int id)
{
    // The ids have gaps (9 is followed by 100), so the rows are searched by id instead of indexed.
    // An unknown id ends in an empty string, never null.
    for (const Text& t : kTexts)
        if (t.id == id)
            return Japanese() ? t.japanese : t.english;
    return "";
}

void RtMessage(int id, UINT icon) { MessageBox(0, RtString(id), "Tirvane Swiftline", MB_OK | icon); }
