// The fixture the slide and wipe render tests share: a plug-in whose blocks
// are kept and put back around each test, a flat A and a B the test fills,
// and one frame rendered through the plug-in's own codes.
#pragma once

#include "lpxgui.h"
#include "transitiontest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace kova::transition_test {

template <int Variants>
class PluginRenderTest : public ::testing::Test {
protected:
    static constexpr int kFrameWidth = 720, kFrameHeight = 480;

    explicit PluginRenderTest(const char* name) : plugin { name } { }

    void SetUp() override
    {
        ASSERT_TRUE(plugin.Loaded());
        for (int v = 0; v < Variants; ++v)
            kept[v] = plugin.Block(v);
    }
    void TearDown() override
    {
        for (int v = 0; v < Variants; ++v)
            plugin.SetBlock(v, kept[v]);
    }

    template <typename Block>
    Block Current(int variant) const
    {
        Block block;
        std::memcpy(&block, plugin.Block(variant).data(), sizeof block);
        return block;
    }

    template <typename Block>
    void Load(int variant, const Block& block)
    {
        std::vector<BYTE> bytes(sizeof block);
        std::memcpy(bytes.data(), &block, sizeof block);
        ASSERT_EQ(plugin.SetBlock(variant, bytes), 1);
    }

    void Render(int variant, int current, int total, int fieldMode = 0)
    {
        out = std::make_unique<Picture>(kFrameWidth, kFrameHeight, FOURCC_YUY2, fieldMode);
        TransitionFrame frame;
        EditorFrame(frame, kFrameHeight, total, a.Bmp(), b.Bmp(), out->Bmp());
        frame.current = current;
        ASSERT_EQ(plugin.Call(variant, FC_BEGIN_RENDER, &frame), 1);
        ASSERT_EQ(plugin.Call(variant, FC_RENDER_FRAME, &frame), 1);
        ASSERT_EQ(plugin.Call(variant, FC_END_RENDER), 1);
    }

    int Luma(int x, int y) const { return out->Luma(x, y); }

    Plugin plugin;
    std::vector<BYTE> kept[Variants];
    Picture a { kFrameWidth, kFrameHeight, FOURCC_YUY2, 0 };
    Picture b { kFrameWidth, kFrameHeight, FOURCC_YUY2, 0 };
    std::unique_ptr<Picture> out;
};

} // namespace kova::transition_test
