/*
 * Draws a title frame either for the editor or for playback. The editor's path brings the source
 * to the project's size if needed, cuts the title out of it, and has the effect functions draw it
 * twice, once as a white key and once in colour; the two YUY2 frames are then joined into one
 * 32-bit map with alpha. The playback path draws straight into the YUY2 frame it is handed. Both
 * set up the shared effect context, then call calculateBegin, DrawFields and calculateEnd in that
 * order.
 */
#include "render.h"

#include "pixels.h"
#include "filtertexts.h"

#include "platform/dialogs.h"

#include <cstring>

namespace {

constexpr LONG kYuy2PixelFormat = 2;

// A working buffer from the host's memory suite, given back when it goes.
class HostBuffer {
public:
    // The allocation may fail, so callers test Data() before use. The suite is held by reference
    // and must outlive the buffer.
    HostBuffer(const HostMemoryFuncs& memory, std::size_t size)
        : memory_(memory), data_(static_cast<BYTE*>(memory.allocate(size)))
    {
    }
    ~HostBuffer()
    {
        if (data_)
            memory_.dispose(data_);
    }
    // A copy would dispose the same block twice.
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;
    BYTE* Data() const { return data_; }
    WORD* Words() const { return reinterpret_cast<WORD*>(data_); }

private:
    const HostMemoryFuncs& memory_;
    BYTE* data_;
};

// The two temporary maps of a scaled render, disposed when it goes.
class TemporaryMaps {
public:
    TemporaryMaps(const HostPixelFuncs& pixels, int width, int height) : pixels_(pixels)
    {
        const HostRect frame{0, 0, width, height};
        // Either creation can fail on its own, which is why Made() asks for both and the
        // destructor tests each.
        for (HostPixelMap*& map : maps)
            map = pixels.create(&frame);
    }
    ~TemporaryMaps()
    {
        for (HostPixelMap* map : maps)
            if (map)
                pixels_.dispose(map);
    }
    TemporaryMaps(const TemporaryMaps&) = delete;
    TemporaryMaps& operator=(const TemporaryMaps&) = delete;
    bool Made() const { return maps[0] && maps[1]; }
    HostPixelMap* maps[2] = {};

private:
    const HostPixelFuncs& pixels_;
};

// A map seen as one field: half its lines, each twice as far apart.
void FieldView(HostPixelMap& map)
{
    // A map of 480 lines at 2880 bytes becomes 240 lines at 5760. The description alone changes,
    // not the pixels, so code that walks the full frame by its own row size still works.
    map.bounds.bottom /= 2;
    map.rowBytes *= 2;
}

void Check(BOOL result, const char* failure)
{
    // A failure is shown to the user and drawing goes on; the caller gets no result.
    if (!result)
        MessageBox(0, failure, kFilterCaption, MB_OK);
}

// The workers' procedures: each draws its field of the same frame.
struct FieldJob {
    // Both workers read this one job, which lives on the stack of DrawFields.
    const TitleFunctions* functions;
    TitleMotionParams* params;
};

int DrawEvenField(void* argument)
{
    auto* job = static_cast<FieldJob*>(argument);
    Check(job->functions->calculateEven(&job->params->context), kCalculateFailed);
    return 1;
}

int DrawOddField(void* argument)
{
    auto* job = static_cast<FieldJob*>(argument);
    Check(job->functions->calculateOdd(&job->params->context), kCalculateFailed);
    return 1;
}

// One pass: the even field on the first worker, the odd on the second, both
// finished before the context changes. Without workers the fields are drawn
// here, one after the other.
void DrawFields(TitleFilterApp& app, TitleMotionParams& params)
{
    const TitleFunctions& f = app.Functions();
    FieldJob job{&f, &params};
    TaskrunWorker* first = nullptr;
    TaskrunWorker* second = nullptr;
    if (app.Workers(first, second) && f.run(first, DrawEvenField, &job)) {
        const bool both = f.run(second, DrawOddField, &job);
        // The second worker did not start, so the odd field is drawn on this thread while the
        // first worker is busy with the even one.
        if (!both)
            DrawOddField(&job);
        // Returning earlier would destroy the job under a running worker, and the caller refills
        // the title planes right after this function.
        f.wait(first);
        if (both)
            f.wait(second);
        return;
    }
    DrawEvenField(&job);
    DrawOddField(&job);
}

struct FrameTiming {
    int length;
    int current;
    bool skip; // the second field of a frame drawn whole by the first
};

FrameTiming Timing(const FilterCallRecord& record, bool fields, bool scale)
{
    // With fields, the duration is that of one field. At d = 5 and position 35, n is 7: frame 3,
    // second field, skipped unless the render is scaled. A duration of 300 is then 30 frames. The
    // caller has made sure that d is above 0.
    const LONG d = record.timeBase->frameDuration;
    if (fields) {
        const LONG n = record.position / d;
        return {record.duration / (2 * d), n >> 1, (n & 1) && !scale};
    }
    return {record.duration / d, record.position / d, false};
}

void FillContext(TitleMotionParams& params, const FrameTiming& timing, int width, int height, BYTE* frame,
                 const TitleBox& box, BYTE* colour, WORD* weights)
{
    EffectContext& c = params.context;
    params.box = box;
    c.titleLength = timing.length;
    c.reserved1[0] = c.reserved1[1] = 0;
    c.reserved2 = 0;
    c.frameWidth = width;
    c.frameHeight = height;
    c.frameStride = 2 * width;
    c.frameFormat = kEffFormatYuy2;
    c.framePixels = frame;
    c.titleLeft = box.left;
    c.titleTop = box.top;
    c.titleWidth = box.right;
    c.titleHeight = box.bottom;
    c.titleKind = kEffTitleYuva;
    c.currentFrame = timing.current;
    // The title plane has its own origin and 2 bytes a pixel: a box from 12 to 56 gives width 44
    // and stride 88.
    params.title = {0, 0, box.right - box.left, box.bottom - box.top, 2 * (box.right - box.left), 0, colour, weights};
}

} // namespace

bool SupportedFrameSize(int width, int height)
{
    return (width == 720 && (height == 480 || height == 576)) || (width == 856 && height == 480) ||
           (width == 1024 && height == 576);
}

bool ProjectFrame(const FilterCallRecord& record, int& width, int& height)
{
    // Width and height are written even when the answer is false.
    const auto setting = record.suites->services.project->setting;
    width = setting(kSettingWidth);
    height = setting(kSettingHeight);
    return SupportedFrameSize(width, height) && setting(kSettingPixelFormat) == kYuy2PixelFormat;
}

void RenderTitleFrame(TitleFilterApp& app, FilterCallRecord& record, TitleMotionParams& params)
{
    const TitleFunctions& f = app.Functions();
    const HostFilterSuites& suites = *record.suites;
    auto* source = static_cast<HostPixelMap*>(record.source);
    auto* destination = static_cast<HostPixelMap*>(record.destination);
    int W = 0, H = 0;
    // Timing divides by the frame duration, so zero and negative values end here. ProjectFrame
    // comes last because it also fills W and H.
    if (!source || !destination || !suites.pixels || !suites.services.memory || !record.timeBase ||
        record.timeBase->frameDuration <= 0 || !ProjectFrame(record, W, H))
        return;
    HostRect bounds{};
    suites.pixels->bounds(source, &bounds);
    const bool fields = record.fieldFlags & (kFilterFieldsUpper | kFilterFieldsLower);
    // With fields, a source of half the height counts as full size: 720 x 240 needs no scaling in
    // a 720 x 480 project.
    const bool scale = bounds.right != W || (fields ? bounds.bottom * 2 : bounds.bottom) != H;
    const FrameTiming timing = Timing(record, fields, scale);
    if (timing.skip)
        return;

    // The table knows whole frames, so a 720 x 240 field counts as unsupported here.
    const bool sourceUnsupported = !SupportedFrameSize(bounds.right - bounds.left, bounds.bottom - bounds.top);
    // Without scaling the maps are made from an empty rectangle and left unused; Made() is tested
    // only when they matter.
    TemporaryMaps temporaries(*suites.pixels, scale ? W : 0, scale ? H : 0);
    HostPixelMap* in = source;
    HostPixelMap* out = destination;
    if (scale) {
        if (!temporaries.Made())
            return;
        if (fields)
            for (HostPixelMap* map : temporaries.maps)
                FieldView(*map);
        // From here on the steps read "in" and write "out", whether or not these are the
        // temporaries.
        f.stretch(&record, 1, temporaries.maps[0], source, sourceUnsupported);
        in = temporaries.maps[0];
        out = temporaries.maps[1];
    }

    const HostMemoryFuncs& memory = *suites.services.memory;
    const std::size_t frameBytes = static_cast<std::size_t>(W) * H * 2;
    HostBuffer key(memory, frameBytes), colour(memory, frameBytes);
    if (!key.Data() || !colour.Data())
        return;
    // Luma 0 means no coverage, so whatever the title leaves untouched ends up with alpha 0.
    FillYuy2(key.Data(), W, H, 0);
    FillYuy2(colour.Data(), W, H, 235);

    BYTE* pixels = suites.pixels->pixels(in);
    // Puts the rows in the line order of the YUY2 frames; KeyToAlpha turns the order round again
    // at the end.
    FlipRows(pixels, W, H);
    if (params.isPtl) {
        // If no background can be read, the pixels stay blended and the colour frame stays white.
        if (const auto background = ReadPtlBackground(params.clipPath)) {
            UnblendBackground(pixels, W, H, *background);
            if (background->red == 0 && background->green == 0 && background->blue == 0)
                FillYuy2(colour.Data(), W, H, 16);
        }
    }

    const TitleBox box = TitleBoundingBox(pixels, W, H);
    // Fits both planes, since YUY2 and a WORD weight each take 2 bytes a pixel. A box of 44 x 12
    // needs 1056.
    const std::size_t planeBytes = static_cast<std::size_t>(box.right - box.left) * (box.bottom - box.top) * 2;
    HostBuffer titleColour(memory, planeBytes), titleWeights(memory, planeBytes);
    if (!titleColour.Data() || !titleWeights.Data())
        return;
    // White drawn by its alpha over the empty key frame leaves the title's coverage there as luma.
    TitleKeyToYuy2(pixels, W, H, titleColour.Data(), titleWeights.Words(), box);
    FillContext(params, timing, W, H, key.Data(), box, titleColour.Data(), titleWeights.Words());

    Check(f.calculateBegin(&params.context), kCalculateBeginFailed);
    DrawFields(app, params);
    // Reuses the planes of the key pass, which DrawFields has finished with. Full weight keeps the
    // colours from being dimmed by alpha, which the key frame already holds.
    TitleColourToYuy2(pixels, W, H, titleColour.Data(), titleWeights.Words(), box);
    FillContext(params, timing, W, H, colour.Data(), box, titleColour.Data(), titleWeights.Words());
    DrawFields(app, params);
    Check(f.calculateEnd(&params.context), kCalculateEndFailed);

    BYTE* target = suites.pixels->pixels(out);
    f.yuvToRgb(target, colour.Data(), W, H);
    // Writes just the fourth byte of each pixel, so the colours from yuvToRgb stay.
    KeyToAlpha(key.Data(), target, W, H);

    if (scale) {
        // The destination map belongs to the host, so its description is saved before FieldView
        // halves it and put back after the stretch.
        HostPixelMap view = *destination;
        const bool fieldView = fields && !sourceUnsupported;
        if (fieldView)
            FieldView(*destination);
        f.stretch(&record, 1, destination, out, fieldView ? 1 : sourceUnsupported);
        *destination = view;
    }
}

void RenderRealtimeTitle(TitleFilterApp& app, FilterCallRecord& record, TitleMotionParams& params)
{
    const auto* title = static_cast<const FilterPictureRecord*>(record.source);
    const auto* frame = static_cast<const FilterPictureRecord*>(record.destination);
    int W = 0, H = 0;
    if (!title || !frame || !ProjectFrame(record, W, H))
        return;
    EffectContext& c = params.context;
    // These pointers are renewed on each call, because the context may still hold those of the
    // previous frame.
    c.framePixels = frame->pixels;
    params.title.stride = title->bytesPerLine;
    params.title.colour = title->pixels;
    params.title.alpha = title->alpha;
    // The preparing call: it fills the whole context and draws nothing. Later calls rely on params
    // still holding it and change just the pointers and the frame number.
    if (record.privateData == 0 && record.position == -1) {
        const TitleBox box{title->rect.left, title->rect.top, title->rect.right, title->rect.bottom};
        FillContext(params, {record.duration, 0, false}, title->width, title->height, frame->pixels, box, title->pixels,
                    title->alpha);
        // FillContext derives the stride from the box; the picture's lines may be longer, so its
        // own value replaces it.
        params.title.stride = title->bytesPerLine;
        return;
    }
    c.currentFrame = record.position;
    const TitleFunctions& f = app.Functions();
    Check(f.calculateBegin(&c), kCalculateBeginFailed);
    DrawFields(app, params);
    Check(f.calculateEnd(&c), kCalculateEndFailed);
}
