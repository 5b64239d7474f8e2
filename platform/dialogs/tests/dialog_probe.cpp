// Shows a fixed series of dialogs, as a program under a test's script would.
#include "platform/dialogs.h"

int main()
{
    MessageBox(7, "ディスクの空き容量が足りません。", "KoEdit", MB_YESNO | MB_ICONQUESTION);
    MessageBox(0, "Line 1\nLine\t2 \\ end", nullptr, MB_OKCANCEL);
    FileDialogRequest save;
    save.open = false;
    save.title = "クリップをＡＶＩファイルに保存";
    save.filter = "AVI File (*.avi)|*.avi||";
    save.defaultExt = "avi";
    save.flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
    std::vector<std::string> chosen;
    FileDialog(save, chosen);
    // Beyond the script: takes its default button.
    return MessageBox(0, "last", "KoVideo", MB_YESNOCANCEL | MB_DEFBUTTON3) == IDCANCEL ? 0 : 1;
}
