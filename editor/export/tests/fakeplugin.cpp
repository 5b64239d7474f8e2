// An export plug-in for the host's tests: each procedure notes its call in
// the file KOVA_FAKE_EXPORT_LOG and answers as KOVA_FAKE_EXPORT says
// ("open=0", "setup=0", "prepare=0", "export=0", "name=" for an empty
// output name). Built with FAKE_NULL_PROC its table lacks a procedure.
#include "exportprocs.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void Note(const char* call)
{
    if (const char* log = std::getenv("KOVA_FAKE_EXPORT_LOG"))
        std::ofstream(log, std::ios::app) << call << "\n";
}

bool Refuses(const char* what)
{
    const char* setting = std::getenv("KOVA_FAKE_EXPORT");
    return setting && std::strstr(setting, what);
}

int g_handle;
std::string g_name;

ExportHandle Open(ExportRecord*)
{
    Note("open");
    return Refuses("open=0") ? nullptr : &g_handle;
}
BOOL Setup(ExportRecord*, ExportHandle)
{
    Note("setup");
    return !Refuses("setup=0");
}
BOOL Prepare(ExportRecord*, ExportHandle)
{
    Note("prepare");
    return !Refuses("prepare=0");
}
BOOL Export(ExportRecord* record, ExportHandle)
{
    Note("export");
    record->callbacks->video(0);
    return !Refuses("export=0");
}
BOOL Finish(ExportRecord*, ExportHandle)
{
    Note("finish");
    return TRUE;
}
const char* OutputName(ExportRecord* record, ExportHandle)
{
    Note("name");
    g_name = Refuses("name=") ? "" : std::string(record->projectFileName) + ".out";
    return g_name.c_str();
}
const char* SecondName(ExportRecord*, ExportHandle)
{
    Note("second");
    return nullptr;
}
[[maybe_unused]] BOOL Close(ExportRecord*, ExportHandle)
{
    Note("close");
    return TRUE;
}

} // namespace

#ifdef FAKE_NULL_PROC
extern "C" const ExportProcTable ExportProcs = {
    sizeof(ExportProcTable), Open, Setup, Prepare, Export, Finish, OutputName, SecondName, nullptr};
#else
extern "C" const ExportProcTable ExportProcs = {
    sizeof(ExportProcTable), Open, Setup, Prepare, Export, Finish, OutputName, SecondName, Close};
#endif
