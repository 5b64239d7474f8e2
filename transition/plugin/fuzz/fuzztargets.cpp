/*
 * Turns a byte string into one plug-in session: choose a plug-in and variant, load a parameter
 * block, read it back and render a single frame with it. The plug-ins are loaded on the first call
 * and shared by all later ones, so their current blocks outlive a call. Each run that gets as far
 * as choosing a variant therefore saves that variant's block first and puts it back at the end.
 */
#include "fuzztargets.h"

#include "transitionframe.h"
#include "transitiontest.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace kova::transition_test;

namespace {

constexpr int kLines = 480;
constexpr int kFrames = 30;

// Each plug-in's variants, loaded once as a host loads them.
struct Loaded {
    std::unique_ptr<Plugin> plugin;
    int variants = 0;
};

const std::vector<Loaded>& Plugins()
{
    static const std::vector<Loaded> plugins = [] {
        std::vector<Loaded> all;
        for (const char* name : {"slide", "wipe", "circle"}) {
            Loaded loaded{std::make_unique<Plugin>(name)};
            if (loaded.plugin->Loaded())
                loaded.variants = static_cast<int>(loaded.plugin->Names().size());
            // Leaving out plug-ins without variants keeps the modulo by loaded.variants from
            // dividing by zero.
            if (loaded.variants > 0)
                all.push_back(std::move(loaded));
        }
        return all;
    }();
    return plugins;
}

} // namespace

int FuzzTransitionBlock(const std::uint8_t* data, std::size_t size)
{
    const std::vector<Loaded>& plugins = Plugins();
    if (size < 3 || plugins.empty())
        return 0;
    const Loaded& loaded = plugins[data[0] % plugins.size()];
    const Plugin& plugin = *loaded.plugin;
    const int variant = data[1] % loaded.variants;
    // A host hands the plug-in a block of at least the size it asks for.
    const std::size_t blockSize = static_cast<std::size_t>(std::max(plugin.Call(variant, FC_GET_PARAM_SIZE), 0));
    std::vector<BYTE> block(data + 3, data + size);
    // Short input is padded with zeros up to the size from code 10, while longer input keeps its
    // extra bytes.
    if (block.size() < blockSize)
        block.resize(blockSize);
    const std::vector<BYTE> kept = plugin.Block(variant);
    if (plugin.Call(variant, FC_SET_PARAMS, block.empty() ? nullptr : block.data()) == 1) {
        plugin.Block(variant);
        Picture a(720, kLines, FOURCC_YUY2), b(720, kLines, FOURCC_YUY2), out(720, kLines, FOURCC_YUY2);
        a.FillYuy2Ramp(1);
        b.FillYuy2Ramp(2);
        TransitionFrame frame;
        EditorFrame(frame, kLines, kFrames, a.Bmp(), b.Bmp(), out.Bmp());
        // The remainder keeps the frame within 0 to 29; a byte of 65, for example, gives frame 5.
        frame.current = data[2] % kFrames;
        // Rendering and ending the run happen only after a begin that answered 1.
        if (plugin.Call(variant, FC_BEGIN_RENDER, &frame) == 1) {
            plugin.Call(variant, FC_RENDER_FRAME, &frame);
            plugin.Call(variant, FC_END_RENDER);
        }
    }
    plugin.SetBlock(variant, kept);
    return 0;
}
