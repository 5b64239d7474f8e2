/*
 * Drives the waveOut calls from outside, with the sound sent to a raw file that can be read back
 * as samples. The fixture opens devices whose messages go to one callback, which counts them in
 * globals; the tests pause the device to hold buffers in the queue, then check flags, result codes
 * and the order of the written samples.
 */
#include "waveout.h"

#include "kova/testsupport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Atomic because WOM_DONE arrives on SDL's audio thread while the test thread reads the count.
std::atomic<int> g_done{0};
std::atomic<int> g_opened{0};

void Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
{
    // 77 is the instance value OpenStereo passes, which must come back unchanged with each
    // message.
    EXPECT_EQ(instance, 77u);
    if (message == WOM_DONE)
        ++g_done;
    if (message == WOM_OPEN)
        ++g_opened;
}

WAVEFORMATEX Stereo16(DWORD rate)
{
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = rate * 4;
    return f;
}

class WaveOutTest : public kova::test::KovaTest {
protected:
    void SetUp() override
    {
        KovaTest::SetUp();
        // The counters are globals and would otherwise carry over from the test before.
        g_done = 0;
        g_opened = 0;
        output_ = Folders().Path("sdlaudio.raw");
        kova::test::SendSoundToFile(output_);
    }
    // Opens the default device for 16-bit stereo at `rate`, its messages to
    // Callback.
    void OpenStereo(DWORD rate, HWAVEOUT& device)
    {
        const WAVEFORMATEX format = Stereo16(rate);
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well.
        ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Callback), 77,
                              CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
    }
    std::string output_;
};

} // namespace

TEST_F(WaveOutTest, PlaysBuffersInOrderAndReturnsThemDone)
{
    HWAVEOUT device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenStereo(48000, device));
    // WOM_OPEN is sent inside waveOutOpen, so there is nothing to wait for.
    EXPECT_EQ(g_opened, 1);
    // Paused so that both buffers are still queued when the STILLPLAYING checks below run.
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);

    std::vector<std::int16_t> samples[2];
    WAVEHDR headers[2] = {};
    for (int b = 0; b < 2; ++b) {
        // The values run from 1 to 3000 and from 10001 to 13000: none is zero, so they differ from
        // silence and from each other.
        for (int i = 0; i < 3000; ++i)
            samples[b].push_back(static_cast<std::int16_t>(1 + b * 10000 + i));
        headers[b].lpData = reinterpret_cast<char*>(samples[b].data());
        headers[b].dwBufferLength = static_cast<DWORD>(samples[b].size() * 2);
        // The refused write must leave the header out of the queue, or the prepare and write that
        // follow would not succeed.
        EXPECT_EQ(waveOutWrite(device, &headers[b], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
        ASSERT_EQ(waveOutPrepareHeader(device, &headers[b], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &headers[b], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    ASSERT_TRUE(kova::test::WaitUntil([] { return g_done == 2; }));
    for (WAVEHDR& h : headers) {
        EXPECT_TRUE(h.dwFlags & WHDR_DONE);
        EXPECT_EQ(waveOutUnprepareHeader(device, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    // Closed before the file is read, so the device is no longer writing to it.
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutPause(device), MMSYSERR_INVALHANDLE);

    std::ifstream in(output_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> written(bytes.size() / 2);
    std::memcpy(written.data(), bytes.data(), written.size() * 2);
    std::vector<std::int16_t> expected = samples[0];
    expected.insert(expected.end(), samples[1].begin(), samples[1].end());
    // Searched for rather than compared from the start, since silence may surround the sound. All
    // 6000 samples must be adjacent, so a single silent sample between the buffers fails the test.
    const auto at = std::search(written.begin(), written.end(), expected.begin(), expected.end());
    EXPECT_NE(at, written.end()) << "the two buffers were not played back to back";
}

TEST_F(WaveOutTest, ResetReturnsQueuedBuffers)
{
    HWAVEOUT device = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenStereo(32000, device));
    waveOutPause(device);
    std::vector<char> data(4000, 1);
    WAVEHDR h{};
    h.lpData = data.data();
    h.dwBufferLength = 4000;
    waveOutPrepareHeader(device, &h, sizeof h);
    waveOutWrite(device, &h, sizeof h);
    EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    // No wait is needed: waveOutReset sends WOM_DONE on this thread before it returns.
    EXPECT_EQ(g_done, 1);
    // The mask leaves out WHDR_PREPARED, which a reset does not clear.
    EXPECT_EQ(h.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    waveOutUnprepareHeader(device, &h, sizeof h);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveOutTest, RefusesFormatsItCannotPlay)
{
    // In order: a tag other than PCM with 32 bits, six channels, 12 bits, a block size of 2 where
    // 2 * 16 / 8 gives 4, and a rate of 0. The second and third have matching block sizes (6 * 16
    // / 8 = 12, 2 * 12 / 8 = 3), so the block check is not what refuses them.
    struct Case {
        WORD tag, channels, bits, align;
        DWORD rate;
    } cases[] = {{3, 2, 32, 8, 48000}, {1, 6, 16, 12, 48000}, {1, 2, 12, 3, 32000}, {1, 2, 16, 2, 48000},
                 {1, 2, 16, 4, 0}};
    for (const Case& c : cases) {
        WAVEFORMATEX f = Stereo16(c.rate);
        f.wFormatTag = c.tag;
        f.nChannels = c.channels;
        f.wBitsPerSample = c.bits;
        f.nBlockAlign = c.align;
        HWAVEOUT device = nullptr;
        EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    }
    HWAVEOUT device = nullptr;
    const WAVEFORMATEX f = Stereo16(48000);
    // The format is a good one here, so the refusal comes from the device number: only 0 and
    // WAVE_MAPPER are accepted.
    EXPECT_EQ(waveOutOpen(&device, 3, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
}
