// What the slide and wipe interface tests share: the plug-in as a host loads
// it, older parameter blocks, a variant's block as its struct, and the
// default key-frame curve.
#pragma once

#include "lpxgui.h"
#include "transitiontest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kova::transition_test {

class PluginInterfaceTest : public ::testing::Test {
protected:
    explicit PluginInterfaceTest(const char* name) : plugin { name } {}

    void SetUp() override { ASSERT_TRUE(plugin.Loaded()); }

    // An older block: words 0 (video frames, 1) and 1 (reverse), then the
    // variant's old words, padded with zeros to the current size.
    std::vector<BYTE> OldBlock(int variant, std::int32_t reverse, std::vector<std::int32_t> words) const
    {
        words.insert(words.begin(), { 1, reverse });
        std::vector<BYTE> block(static_cast<std::size_t>(plugin.Call(variant, FC_GET_PARAM_SIZE)), 0);
        std::memcpy(block.data(), words.data(), 4 * words.size());
        return block;
    }

    template <typename Block>
    Block Current(int variant) const
    {
        Block block;
        std::vector<BYTE> bytes = plugin.Block(variant);
        EXPECT_EQ(bytes.size(), sizeof block);
        std::memcpy(&block, bytes.data(), sizeof block);
        return block;
    }

    Plugin plugin;
};

inline bool IsDefaultCurve(const KeyFrameCurve& curve, bool reverse)
{
    KeyFrameCurve expected = DefaultKeyFrameCurve();
    expected.flags = reverse ? KEYFRAME_REVERSE : 0;
    return std::memcmp(&curve, &expected, sizeof curve) == 0;
}

} // namespace kova::transition_test
