/*
 * Binds libraries and their functions at run time and leaves null in RtOutsideEntries for whatever
 * is missing, so an entry has to be tested before it is called. LoadOutsideModules fills in the
 * hardware layer, the six filter and effect modules and the codec; CpuCapabilities adds its own
 * library on demand, and FreeOutsideModules releases them all together. Paths under the install
 * folder come from a BixSession opened afresh for each question, and its identity must match
 * before the folder is used.
 */
#include "outside.h"

#include "rtstrings.h"

#include "bixapi.h"
#include "platform/dialogs.h"

#include <cstring>
#include <vector>

namespace {

// The board-information library, bound for one conversation and unloaded
// by Close; a missing library or function answers kBixNotBound.
class BixSession {
public:
    BixSession()
    {
        module_ = LoadLibrary("BIXAPI.DLL");
        open_ = Bind<decltype(open_)>("BIXOpen");
        version_ = Bind<decltype(version_)>("BIXGetVersion");
        information_ = Bind<decltype(information_)>("BIXGetInformation");
        close_ = Bind<decltype(close_)>("BIXClose");
    }
    ~BixSession()
    {
        // Runs even when Open failed or was never called, and before FreeLibrary, because close_
        // points into that library.
        if (close_)
            close_(0);
        if (module_)
            FreeLibrary(module_);
    }
    BixSession(const BixSession&) = delete;
    BixSession& operator=(const BixSession&) = delete;

    DWORD Open(const char** identity) const { return open_ ? open_(0, kBixClientTag, identity) : kBixNotBound; }
    // The first version word, 0 when it cannot be read.
    DWORD Version() const
    {
        DWORD version = 0;
        DWORD reserved = 0;
        return version_ && version_(&version, &reserved) == kBixSuccess ? version : 0;
    }
    // Item 3 into a buffer of its size plus extra bytes; false on failure.
    bool InstallFolder(std::string& text, DWORD extra) const
    {
        // Asks twice: the null buffer on the first call gets the size, the second call fills the
        // buffer. The extra zeroed bytes leave room for a terminator, and strnlen stops at the
        // buffer's end if there is none.
        DWORD size = 0;
        if (!information_ || information_(kBixItemInstallFolder, &size, nullptr) != kBixSuccess)
            return false;
        std::vector<char> buffer(std::size_t(size) + extra, '\0');
        DWORD asked = size;
        if (information_(kBixItemInstallFolder, &asked, buffer.data()) != kBixSuccess)
            return false;
        text.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
        return true;
    }

private:
    template <class F> F Bind(const char* name) const
    {
        return module_ ? reinterpret_cast<F>(GetProcAddress(module_, name)) : nullptr;
    }

    HMODULE module_ = nullptr;
    DWORD (*open_)(int, const char*, const char**) = nullptr;
    DWORD (*version_)(DWORD*, DWORD*) = nullptr;
    DWORD (*information_)(int, DWORD*, void*) = nullptr;
    DWORD (*close_)(int) = nullptr;
};

// The null test comes first because a std::string cannot be built from a null pointer.
bool IsIdentity(const char* identity) { return identity && std::string(identity) == kBixIdentity; }

template <class F> F Entry(HMODULE module, const char* name)
{
    return module ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}

void LoadHardwareLayer(RtOutsideEntries& outside)
{
    BixSession bix;
    const char* identity = nullptr;
    // Either failure shows a message and leaves hal and createDeviceObject null; the caller still
    // goes on to the other modules.
    if (bix.Open(&identity) != kBixSuccess) {
        RtMessage(8, MB_ICONEXCLAMATION);
        return;
    }
    std::string folder;
    // The tests run left to right, so the folder is asked for only once identity and version pass.
    // An unreadable version reads as 0 and fails the limit.
    if (!IsIdentity(identity) || bix.Version() < 0x0001000B || !bix.InstallFolder(folder, 128)) {
        RtMessage(9, MB_ICONEXCLAMATION);
        return;
    }
    outside.hal = LoadLibrary((folder + "\\VP\\rthal.DLL").c_str());
    outside.createDeviceObject = Entry<HalDevice* (*)(int)>(outside.hal, "CreateDeviceObject");
}

} // namespace

BOOL LoadOutsideModules(RtOutsideEntries& outside, const std::string& folder)
{
    LoadHardwareLayer(outside);

    struct Module {
        const char* file;
        const char* entry;
        // A pointer to member, so that one loop can fill six differently named fields.
        HostPluginEntry RtOutsideEntries::*slot;
    };
    static constexpr Module kModules[] = {
        {"fl-Tirvane Video Filter.prm", "xFilter", &RtOutsideEntries::videoFilter},
        {"fl-Tirvane Title Motion Filter.prm", "xFilter", &RtOutsideEntries::titleFilter},
        {"fx-Tirvane Transition.prm", "xEffect", &RtOutsideEntries::transition},
        {"fx-Tirvane Picture in Picture.prm", "xEffect", &RtOutsideEntries::pictureInPicture},
        {"fx-Tirvane Chromakey.prm", "xEffect", &RtOutsideEntries::chromaKey},
        {"fx-Tirvane Luminancekey.prm", "xEffect", &RtOutsideEntries::luminanceKey},
    };
    for (std::size_t i = 0; i < std::size(kModules); ++i) {
        // The index ties modules[i] to the table's row, so the table may not grow past the six
        // handles of RtOutsideEntries::modules. A file that does not load leaves both its handle
        // and its slot null.
        outside.modules[i] = LoadLibrary((folder + kModules[i].file).c_str());
        outside.*kModules[i].slot = Entry<HostPluginEntry>(outside.modules[i], kModules[i].entry);
    }

    // Given by bare name, so the system's library search order decides where it is found, unlike
    // the modules above, which are loaded by full path.
    outside.codec = LoadLibrary("ZRSOFTDVX.DLL");
    outside.decodeDv = Entry<decltype(outside.decodeDv)>(outside.codec, "SoftCodecDecodeDV");
    outside.encodeDv = Entry<decltype(outside.encodeDv)>(outside.codec, "SoftCodecEncodeDV");
    // A missing codec is only reported: loading still returns TRUE, with decodeDv and encodeDv
    // null.
    if (!outside.codec)
        MessageBox(0, "ZRSOFTDVX.DLL", "pm-Tirvane Swiftline.prm", MB_OK);
    return TRUE;
}

void FreeOutsideModules(RtOutsideEntries& outside)
{
    for (HMODULE& module : outside.modules)
        if (module)
            FreeLibrary(module);
    if (outside.hal)
        FreeLibrary(outside.hal);
    if (outside.codec)
        FreeLibrary(outside.codec);
    if (outside.procinfo)
        FreeLibrary(outside.procinfo);
    // Resets every handle and entry to null, so no pointer into an unloaded library remains and a
    // second call frees nothing.
    outside = {};
}

std::string InstallFolder()
{
    BixSession bix;
    const char* identity = nullptr;
    std::string folder;
    // The same version limit as in LoadHardwareLayer, written the other way round: 0x0001000B is
    // the first value accepted.
    if (bix.Open(&identity) != kBixSuccess || !IsIdentity(identity) || bix.Version() <= 0x0001000A ||
        !bix.InstallFolder(folder, 16))
        return {};
    return folder + "\\";
}

const ProcInfoCaps* CpuCapabilities(RtOutsideEntries& outside)
{
    // Once the library is loaded, later calls go straight to getCaps. While neither place yields
    // it, each call searches again.
    if (!outside.procinfo) {
        {
            // The inner block ends the session, and unloads its library, before the search by bare
            // name below.
            BixSession bix;
            const char* identity = nullptr;
            std::string folder;
            bix.Open(&identity);
            // Open's result is not looked at here; the identity it hands back decides whether the
            // folder is asked for.
            if (IsIdentity(identity) && bix.InstallFolder(folder, 260))
                outside.procinfo = LoadLibrary((folder + "\\procinfo.dll").c_str());
        }
        if (!outside.procinfo)
            outside.procinfo = LoadLibrary("procinfo.DLL");
        outside.getCaps = Entry<decltype(outside.getCaps)>(outside.procinfo, "procinfo_GetCaps2");
    }
    return outside.getCaps ? outside.getCaps() : nullptr;
}
