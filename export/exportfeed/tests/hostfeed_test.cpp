// The feed against a host of plain callbacks that records what it is asked
// and on which thread: pictures come in order, converted, never more than
// the frames ahead; sound is served on request; a missing picture is carried
// back at its frame; a pump's stop ends the pictures; and every call into
// the host stays on the thread that runs the export.
#include "exportfeed/hostfeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBytes = 64 * 1024;

exportfeed::HostFeed* g_feed = nullptr;
std::vector<unsigned> g_asked;     // frames the host was asked for
std::vector<std::thread::id> g_on; // the thread of every call into the host
bool g_tooFarAhead = false;        // a frame asked past the frames ahead
unsigned g_missing = ~0u;          // the host has no picture for this frame
std::vector<BYTE> g_picture(kBytes);
std::vector<std::int16_t> g_samples(2 * kExportAudioChunk);

const void* Video(unsigned frame)
{
    g_on.push_back(std::this_thread::get_id());
    g_asked.push_back(frame);
    if (frame > g_feed->Held() + exportfeed::HostFeed::kAhead)
        g_tooFarAhead = true;
    if (frame == g_missing)
        return nullptr;
    std::memset(g_picture.data(), static_cast<int>(frame & 0x7F), kBytes);
    return g_picture.data();
}

const void* Audio(int first, unsigned* count)
{
    g_on.push_back(std::this_thread::get_id());
    *count = std::min(*count, kExportAudioChunk);
    std::fill_n(g_samples.begin(), 2 * *count, static_cast<std::int16_t>(first));
    return g_samples.data();
}

void Flip(const BYTE* source, BYTE* destination, std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        destination[i] = static_cast<BYTE>(source[i] ^ 0x80);
}

class HostFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_asked.clear();
        g_on.clear();
        g_tooFarAhead = false;
        g_missing = ~0u;
    }
    void TearDown() override { g_feed = nullptr; }

    // Every call into the host came on this thread.
    void ExpectHostOnThisThread() const
    {
        const auto self = std::this_thread::get_id();
        EXPECT_TRUE(std::all_of(g_on.begin(), g_on.end(), [&](std::thread::id id) { return id == self; }));
    }

    ExportCallbacks host{sizeof(ExportCallbacks), Video, Audio};
};

struct ConvertCase {
    exportfeed::Convert convert;
    BYTE mask;
};

class HostFeedConvertTest : public HostFeedTest, public ::testing::WithParamInterface<ConvertCase> {};

// Pictures and sound as a plug-in asks for them, frame by frame.
TEST_P(HostFeedConvertTest, PicturesComeOnceInOrderAsConvertedWithTheSoundBetween)
{
    constexpr unsigned kFrames = 60;
    exportfeed::HostFeed feed(host, kFrames, kBytes, GetParam().convert);
    g_feed = &feed;
    const int result = feed.Run([&] {
        for (unsigned f = 0; f < kFrames; ++f) {
            const BYTE* p = feed.Picture(f);
            const BYTE want = static_cast<BYTE>((f & 0x7F) ^ GetParam().mask);
            if (!p || p[0] != want || p[kBytes - 1] != want)
                return static_cast<int>(f);
            unsigned count = 5000;
            const auto* s = static_cast<const std::int16_t*>(feed.Audio(static_cast<int>(f), &count));
            if (!s || count != kExportAudioChunk || s[2 * count - 1] != static_cast<std::int16_t>(f))
                return static_cast<int>(f);
        }
        return feed.Picture(kFrames) ? 0 : -1;
    });
    EXPECT_EQ(result, -1) << "the frame that came wrong";
    std::vector<unsigned> all(kFrames);
    for (unsigned f = 0; f < kFrames; ++f)
        all[f] = f;
    EXPECT_EQ(g_asked, all);
    EXPECT_FALSE(g_tooFarAhead);
    ExpectHostOnThisThread();
}

INSTANTIATE_TEST_SUITE_P(Forms, HostFeedConvertTest,
                         ::testing::Values(ConvertCase{nullptr, 0}, ConvertCase{Flip, 0x80}));

TEST_F(HostFeedTest, AMissingPictureIsCarriedBackAtItsFrameAndTheSoundGoesOn)
{
    g_missing = 7;
    exportfeed::HostFeed feed(host, 20, kBytes);
    g_feed = &feed;
    const int result = feed.Run([&] {
        unsigned f = 0;
        while (f < 20 && feed.Picture(f))
            ++f;
        unsigned count = 100;
        if (!feed.Audio(0, &count) || count != 100 || feed.Picture(f + 1))
            return -1;
        return static_cast<int>(f);
    });
    EXPECT_EQ(result, 7);
    EXPECT_EQ(g_asked.back(), 7u);
    EXPECT_FALSE(feed.Stopped());
    ExpectHostOnThisThread();
}

TEST_F(HostFeedTest, APumpsStopEndsThePicturesAsACancel)
{
    constexpr unsigned kFrames = 200;
    exportfeed::HostFeed feed(host, kFrames, kBytes);
    g_feed = &feed;
    std::vector<std::thread::id> pumpedOn;
    const int stoppedAt = feed.Run(
        [&] {
            unsigned f = 0;
            while (f < kFrames && feed.Picture(f))
                ++f;
            return static_cast<int>(f);
        },
        [&] {
            pumpedOn.push_back(std::this_thread::get_id());
            return feed.Held() < 5;
        });
    EXPECT_TRUE(feed.Stopped());
    EXPECT_GE(stoppedAt, 5);
    EXPECT_LT(stoppedAt, static_cast<int>(kFrames));
    EXPECT_LE(g_asked.back(), stoppedAt + exportfeed::HostFeed::kAhead);
    EXPECT_FALSE(g_tooFarAhead);
    ASSERT_FALSE(pumpedOn.empty());
    EXPECT_EQ(pumpedOn.front(), std::this_thread::get_id());
    ExpectHostOnThisThread();
}

TEST_F(HostFeedTest, AFrameBehindTheOneHeldIsRefused)
{
    exportfeed::HostFeed feed(host, 20, kBytes);
    g_feed = &feed;
    const int result = feed.Run([&] {
        if (!feed.Picture(5))
            return 1;
        if (feed.Picture(3))
            return 2;
        return feed.Picture(6) ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
