#include "engine.h"

#include "cutlist.h"
#include "geometry.h"
#include "placeholder.h"

namespace {

LONG g_references = 0;
RtGeometry g_geometry;

} // namespace

RtGeometry& Geometry() { return g_geometry; }

void SetGeometry(BOOL pal, int dvFormat)
{
    g_geometry.pal = pal;
    g_geometry.dvFormat = dvFormat;
    g_geometry.width = 720;
    g_geometry.height = pal ? 576 : 480;
    g_geometry.pictureSize = std::size_t(g_geometry.width) * g_geometry.height * 2;
    g_geometry.dvFrameSize = pal ? 144000 : 120000;
}

void AcquireEngine(HostServices*, HostUtilityTable*, HalDevice* device)
{
    if (g_references++ > 0)
        return;
    SetGeometry(device && device->GetVideoStandard() == 1, device ? device->GetDVFormat() : 0);
    LoadPlaceholders();
}

void ReleaseEngine(BOOL force)
{
    if (g_references == 0 || (--g_references > 0 && !force))
        return;
    g_references = 0;
    FreePlaceholders();
    DrainPictures();
}

LONG EngineReferences() { return g_references; }
