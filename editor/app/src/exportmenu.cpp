#include "exportmenu.h"

#include "koedit/exportcommands.h"
#include "kovacore/kovaapi.h"
#include "media/mltavi.h"

namespace koedit {

namespace {

// No capture states and no synchronous recording.
bool DriverIdleForExport()
{
    const DWORD state = KdvGetDriverState();
    return state != 256 && state != 257 && state != 258 && !KdvIsSyncRec();
}

ExportMenu MenuState(EditorPort* port, const ExportPresence& presence)
{
    ExportHost* host = port ? port->Exports() : nullptr;
    CMltAvi* engine = host ? host->Engine() : nullptr;
    if (!engine)
        return {};
    const ExportConditions conditions{host->Pal(), engine->IsOpen() != FALSE,
                                      static_cast<DWORD>(engine->GetFrameCount()), DriverIdleForExport(),
                                      port->TitleEditorOpen()};
    return ExportMenuState(presence, conditions);
}

void RunPlugin(ExportHost& host, const char* library)
{
    const std::time_t started = std::time(nullptr);
    OpenExportedFile(ExportWithPlugin(host, library), library, started);
}

} // namespace

void RegisterExportCommands(ui::CommandRouter& commands, std::function<EditorPort*()> port)
{
    const ExportPresence presence = ExportPresence::Find();
    const auto host = [port]() -> ExportHost* { return port() ? port()->Exports() : nullptr; };
    commands.On(ID_FILE_CREATE_MPEG, [host, presence] {
        if (ExportHost* h = host())
            ExportMpeg(*h, presence);
    });
    commands.On(ID_FILE_CREATE_ASF, [host] {
        if (ExportHost* h = host())
            RunPlugin(*h, "expwma.dll");
    });
    commands.On(ID_FILE_CREATE_QUICKTIME, [host] {
        if (ExportHost* h = host())
            RunPlugin(*h, "expmoov.dll");
    });
    commands.OnUpdate(ID_FILE_CREATE_MPEG,
                      [port, presence](ui::CmdUi& cmd) { cmd.Enable(MenuState(port(), presence).mpeg); });
    commands.OnUpdate(ID_FILE_CREATE_ASF,
                      [port, presence](ui::CmdUi& cmd) { cmd.Enable(MenuState(port(), presence).asf); });
    commands.OnUpdate(ID_FILE_CREATE_QUICKTIME,
                      [port, presence](ui::CmdUi& cmd) { cmd.Enable(MenuState(port(), presence).quickTime); });
}

} // namespace koedit
