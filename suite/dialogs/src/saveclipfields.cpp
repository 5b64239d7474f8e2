#include "suite/saveclipfields.h"

#include <QProgressBar>

namespace koedit {

void ShowSaveClipStart(ui::Dialog& dialog, const SaveClipFields& ids, const SaveClipStart& texts)
{
    if (auto* bar = dialog.ItemAs<QProgressBar>(ids.progress))
        bar->setValue(0);
    const std::pair<int, const std::string*> fields[] = {{ids.from, &texts.from},     {ids.in, &texts.in},
                                                         {ids.out, &texts.out},       {ids.duration, &texts.duration},
                                                         {ids.status, &texts.status}, {ids.to, &texts.to}};
    for (const auto& [id, text] : fields)
        dialog.SetItemText(id, QString::fromStdString(*text));
    if (QWidget* cancel = dialog.Item(IDCANCEL))
        cancel->setFocus();
}

} // namespace koedit
