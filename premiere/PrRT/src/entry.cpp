// The module's one export, and its load and unload: what it drives is bound
// when the host loads it and freed when the host lets it go.
#include "module.h"
#include "services.h"

#include "platform/module.h"

namespace {

// The folder of the module's own file, ending in a slash.
std::string OwnFolder()
{
    const std::string path = LibraryFileOf(reinterpret_cast<const void*>(&OwnFolder));
    return path.substr(0, path.rfind('/') + 1);
}

// Holds nothing: the host's load and unload of the file make and end the
// module's instance.
struct ModuleLifetime {
    ModuleLifetime() { RtModuleLoad(OwnFolder()); }
    ~ModuleLifetime() { RtModuleUnload(); }
};

const ModuleLifetime g_lifetime;

} // namespace

extern "C" __attribute__((visibility("default"))) LONG xPlayEntry(LONG selector, HostStdRecord* record, void* p1,
                                                                  void* p2)
{
    return RtPlayEntry(selector, record, p1, p2);
}

extern "C" __attribute__((visibility("default"))) const RtServices* xRtServices() { return &RtServiceTable(); }
