// A stand-in for the outside video editor as a playback module's host: it
// loads the module from its plug-in folder (or takes an entry it is given),
// owns the records the editor would own (its standard record, services,
// project settings and the project's preferences block) and drives the
// module selector by selector. Frames are counted in the project's frames;
// the host converts them to its time units.
#pragma once

#include "prhost/playrecords.h"
#include "prhost/pluginhost.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One segment of the host's timeline as the host keeps it: the descriptor
// and the layer node and media clip it points at.
struct HostSegment {
    HostMediaClip clip{};
    HostLayerNode node{};
    SegmentDescriptor descriptor{};
    // A clip superimposed on track 1, with its opacity keys and, when
    // given, the transparency settings wrapped around it.
    HostMediaClip upperClip{};
    HostLayerNode upperNode{};
    HostFilteredClip transparencyClip{};
    HostTransparency transparency{};
    HostKey transparencyKey{};
    std::vector<LONG> opacityValues;
    std::vector<HostKey> opacityKeys;
    // A transition on track 0 between two clips, with its parameters.
    HostEffectClip effect{};
    std::vector<BYTE> effectParams;
    HostMediaClip sourceA{}, sourceB{};
    // The track-0 clip wrapped in a video filter, with its parameters.
    HostFilteredClip filterClip{};
    std::vector<BYTE> filterParams;
    HostKey filterKey{};
};

class PremiereHost : public PluginHost<PremiereHost, PlayEntry> {
public:
    // The module loaded by name from the plug-in folder beside the program.
    static std::unique_ptr<PremiereHost> Load(const char* name = "Plug-ins/pm-Tirvane Swiftline.prm")
    {
        return LoadHost(name, "xPlayEntry");
    }
    // A host over an entry it is given (a module linked in).
    explicit PremiereHost(PlayEntry entry);
    ~PremiereHost();
    PremiereHost(const PremiereHost&) = delete;
    PremiereHost& operator=(const PremiereHost&) = delete;

    bool Loaded() const { return entry_ != nullptr; }
    // The editor's callbacks reach the host made last; this one again.
    void MakeCurrent();
    LONG Call(LONG selector, void* p1 = nullptr, void* p2 = nullptr);

    // The editor's interface version (0-1: 5.0, 2: 5.1, 3: 6.0) and project.
    void SetVersion(LONG version) { standard_.version = version; }
    void UsePal();
    std::map<LONG, LONG> settings;
    LONG TimeUnit() const { return settings.at(11); }

    LONG StartUp() { return Call(1); }
    LONG ShutDown() { return Call(2); }
    LONG OpenFile(const std::string& path, void** object);
    LONG OpenTimeline(void** object);
    LONG Close(void* object) { return Call(12, object); }
    LONG ModuleInfo(int index, RtModuleInfo& info);

    // Timeline segments over frames first..last (last -1: the open end).
    std::unique_ptr<HostSegment> ClipSegment(LONG first, LONG last, const std::string& path, LONG inFrame,
                                             DWORD clipFlags = 0, double speed = 1.0) const;
    std::unique_ptr<HostSegment> BlackSegment(LONG first, LONG last) const;
    // A clip on track 1 over the segment's clip: its opacity keys as (frame
    // from the clip's start, value 0..256); with transparency settings, the
    // clip wrapped in them.
    void Superimpose(HostSegment& segment, const std::string& path, LONG inFrame,
                     const std::vector<std::pair<LONG, LONG>>& opacity,
                     const HostTransparency* transparency = nullptr) const;
    // The segment's track-0 clip made a title of the given name; and that
    // clip (upper: the clip on track 1, inside its transparency settings)
    // wrapped in a video filter with its parameter block.
    void TitleOnTrack0(HostSegment& segment, const std::string& name) const;
    void Filter(HostSegment& segment, const std::string& filterName, std::vector<BYTE> params,
                bool upper = false) const;
    // A segment over frames first..last whose track 0 is a transition of
    // the given name from clip a (from its frame inA) to clip b (inB), with
    // the effect's parameter block (none when empty).
    std::unique_ptr<HostSegment> EffectSegment(LONG first, LONG last, const std::string& name, const std::string& a,
                                               LONG inA, const std::string& b, LONG inB, bool reverse = false,
                                               std::vector<BYTE> params = {}) const;
    // Selector 22: a clip of the host's clip list (an empty path: a stretch
    // without a DV clip).
    LONG AddClip(void* object, LONG first, LONG last, const std::string& path, LONG inFrame);
    LONG Place(void* object, const HostSegment& segment) { return Call(31, object, Descriptor(segment)); }
    LONG Insert(void* object, const HostSegment& segment) { return Call(51, object, Descriptor(segment)); }
    LONG Remove(void* object, LONG first, LONG last);
    LONG Shift(void* object, LONG frame, LONG frames, LONG track = -1);
    // Selector 32 for a frame: the segment's range in frames (last -1: the
    // open end) and whether it needs rendering.
    LONG Query(void* object, LONG frame, LONG& first, LONG& last, LONG& needsRender);

    // The services record every module gets (memory, windows, settings),
    // and the timeline's audio functions (none until a test gives them).
    HostServices& Services() { return services_; }
    HostAudioFuncs& Audio() { return audio_; }
    // The clip reference the timeline's audio functions get as their source.
    static constexpr std::intptr_t kTimelineReference = 1;

    // Playback of an object, in frames: play first..last at a speed in
    // percent (from start; -1: from first), stop, go to a frame, step by
    // frames (the frame reached written back), the position, the object
    // shown on the board or not, and the update after settings.
    LONG Play(void* object, LONG first, LONG last, LONG speed = 100, LONG start = -1, bool loop = false);
    LONG Stop(void* object) { return Call(10, object); }
    LONG GoTo(void* object, LONG frame);
    LONG Step(void* object, LONG frames, LONG* reached = nullptr);
    LONG Position(void* object, LONG& frame, bool& playing);
    LONG Display(void* object, bool on) { return Call(13, object, reinterpret_cast<void*>(std::intptr_t(on))); }
    LONG Update(void* object) { return Call(6, object); }
    // Selector 5: the board's preview in a window's rectangle; 20: the
    // board's output switched on for the object; 29: the preview redrawn;
    // 49: a frame of the host's own shown on the board; 50: the output size
    // asked (mode 3: the module follows the host's current position).
    LONG SetPreviewWindow(void* object, HWND window, LONG left, LONG top, LONG width, LONG height);
    LONG OutputOn(void* object, bool on) { return Call(20, object, reinterpret_cast<void*>(std::intptr_t(on))); }
    LONG Redraw(void* object) { return Call(29, object); }
    LONG ShowFrame(void* object, HostFrame frame);
    LONG OutputSize(void* object, LONG mode, LONG& width, LONG& height);
    // The project's preferences block the editor keeps (null: none), given
    // to the module with every call.
    void* ProjectPrefs() const { return standard_.prefs; }
    void SetProjectPrefs(void* block) { standard_.prefs = block; }
    // The timeline's real-time ranges the module asked the host to
    // re-evaluate (start, end in host time), and the host's current
    // position in frames (-1: none).
    std::vector<std::pair<LONG, LONG>> invalidated;
    LONG currentPosition = -1;
    // Frame `frame` rendered for the host from a segment's layers into one
    // of its frames (selector 33); the frames the host owns.
    LONG RenderFrame(void* object, LONG frame, const HostSegment& segment, HostFrame destination);
    HostFrame NewFrame(LONG width, LONG height);
    const std::vector<BYTE>& Pixels(HostFrame frame) const;
    // The pictures the editor renders for title clips, by clip name (B, G,
    // R, A, lines bottom to top, the board's frame size), and how many
    // times it was asked to render one.
    std::map<std::string, std::vector<BYTE>> titles;
    int TitleRenders() const { return titleRenders_; }
    // A title clip over frames first..last on a segment's track 1, under
    // the given transparency settings (none: no settings).
    void SuperimposeTitle(HostSegment& segment, const std::string& name, const HostTransparency* transparency,
                          const std::vector<std::pair<LONG, LONG>>& opacity = {}) const;
    // What the module asked the host's own display to show.
    struct DisplayCall {
        void* clipReference;
        LONG time;
        HostWindowRecord record;
    };
    std::vector<DisplayCall> displayCalls;
    // Selector 11, which the editor sends again and again while it plays.
    LONG FeedAudio(void* object) { return Call(11, object); }

    // Blocks of the host's memory still allocated, and the block a plug-in
    // registered under a creator code.
    LONG LiveBlocks() const { return liveBlocks_; }
    void* RegisteredBlock(DWORD creator) const;

private:
    static void* Allocate(std::size_t size);
    static void Dispose(void* block);
    static LONG Setting(LONG id);
    static HWND NotifyWindow();
    static void Register(DWORD creator, void* block);
    static void InvalRtRanges(LONG zero, LONG start, LONG end, LONG flag);
    static LONG CurrentPos(LONG zero);
    // The upper clip (a file clip, or a title) on track 1 of the segment,
    // wrapped in the transparency settings when given.
    void LinkUpper(HostSegment& segment, const HostTransparency* transparency) const;
    // The segment's opacity keys as (frame from the clip's start, 0..256).
    void SetOpacity(HostSegment& segment, const std::vector<std::pair<LONG, LONG>>& opacity) const;
    static BYTE* FramePixels(HostFrame frame);
    static HostFrame RenderClip(const HostMediaClip* clip, LONG flags, LONG width, LONG height);
    static void DisposeFrame(HostFrame frame);
    static void ShowOwnPicture(void* clipReference, LONG time, const BYTE* displayRecord);
    static void FrameLayout(HostFrame frame, HostFrameLayout* layout);
    SegmentDescriptor* Descriptor(const HostSegment& segment) const;

    PlayEntry entry_ = nullptr;
    HostMemoryFuncs memory_{};
    HostWindowFuncs windows_{};
    HostProjectFuncs project_{};
    HostTimelineFuncs timeline_{};
    HostServices services_{};
    HostAudioFuncs audio_{};
    HostFrameFuncs frames_{};
    HostClipRenderFuncs clipRender_{};
    int titleRenders_ = 0;
    struct Frame {
        HostFrameLayout layout;
        std::vector<BYTE> pixels;
    };
    std::vector<std::unique_ptr<Frame>> ownFrames_;
    HostUtilityTable utility_{};
    HostStdRecord standard_{};
    std::map<DWORD, void*> registered_;
    LONG liveBlocks_ = 0;
};
