/*
 * Feeds one byte buffer per call through the project and clip list readers, and back through the
 * writers where one is called. A project is decoded, encoded, applied to an engine and captured
 * from it; each list goes through two readers. The results are thrown away and the return value is
 * 0, so a problem shows only as a crash or an escaping exception.
 */
#include "fuzztargets.h"

#include "kova/fuzzinput.h"
#include "media/mltavi.h"
#include "suite/listimport.h"
#include "suite/playlistfile.h"
#include "suite/projectfile.h"
#include "suite/sequencefile.h"
#include "suite/timelinerecords.h"

#include <string>
#include <vector>

using namespace koedit;

namespace {

// No clip files: every entry is refused, so that the effect section meets an
// engine without the entries it names.
class NoClips : public ClipPlacement {
public:
    EngineResult AppendMainClipByKind(const std::string& path, DWORD, DWORD, const std::string*) override
    {
        return {ERROR_FILE_NOT_FOUND, path, {}};
    }
    EngineResult AppendInsertClipByKind(const std::string& path, DWORD, DWORD, DWORD, const std::string*) override
    {
        return {ERROR_FILE_NOT_FOUND, path, {}};
    }
};

} // namespace

int FuzzProject(const std::uint8_t* data, std::size_t size)
{
    // Every engine loads the transition plug-ins and frees them again.
    static const bool kept = [] {
        // Runs once per process, as the initializer of a static, so inputs after the first skip
        // these calls.
        for (const char* plugin : {"Effect\\slide.dll", "Effect\\wipe.dll", "Effect\\circle.dll"})
            kova::KeepLoaded(plugin);
        return true;
    }();
    (void)kept;
    const std::vector<BYTE> bytes(data, data + size);
    ProjectFile project;
    try {
        project = DecodeProject(bytes);
    } catch (const CArchiveException&) {
        // Damaged bytes and a newer version are expected answers to arbitrary input; other
        // exception types are let through.
        return 0;
    } catch (const ProjectVersionError&) {
        return 0;
    }
    // Encoded before ApplyTimeline, so the writer is exercised even when the effect section makes
    // that throw.
    EncodeProject(project);
    CMltAvi engine;
    NoClips placement;
    try {
        ApplyTimeline(engine, placement, project.timeline, project.effects);
    } catch (const CArchiveException&) {
        return 0;
    }
    CaptureEffects(engine);
    return 0;
}

int FuzzPlayList(const std::uint8_t* data, std::size_t size)
{
    ParsePlayList(std::vector<BYTE>(data, data + size));
    if (const auto list = kovideo::DecodePlayListFile(std::string(data, data + size)))
        kovideo::EncodePlayListFile(list->records, list->rateCode);
    return 0;
}

int FuzzSmartPlayList(const std::uint8_t* data, std::size_t size)
{
    ParseSmartPlayList(std::vector<BYTE>(data, data + size));
    kovideo::DecodeSequenceFile(std::string(data, data + size));
    return 0;
}
