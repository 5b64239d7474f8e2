/*
 * Builds profiles with BuildCustomProfile and reads them back through the runtime's interfaces, so
 * what is checked is what the runtime itself reports. The tests cover stream numbers and the
 * bitrate exclusion, the matching of audio formats, and the units of video timing. Video supplies
 * settings that a test varies in one or two places; TypeOf copies out a stream's media type. Each
 * case declares its own ComHeld objects, so no profile carries over to the next.
 */
#include "customprofile.h"

#include "platform/fourcc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr DWORD kWmv1 = MakeFourCC('W', 'M', 'V', '1');

// The height comes before the width: 240 and 320 here are read back as height 240 and width 320 in
// the timing test.
VideoStreamParams Video(DWORD bitrate, DWORD fps = 30, DWORD spacing = 8)
{
    return {kWmv1, bitrate, 240, 320, fps, 80, spacing};
}

// Asks twice: with a null buffer GetMediaType reports the size, then it fills a buffer of that
// size. pbFormat points into the same buffer, so the vector must outlive any use of the type.
std::vector<BYTE> TypeOf(IWMStreamConfig* stream)
{
    DWORD size = 0;
    stream->GetMediaType(nullptr, &size);
    std::vector<BYTE> bytes(size);
    stream->GetMediaType(reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data()), &size);
    return bytes;
}

TEST(CustomProfile, StreamsNumbersAndTheBitrateExclusion)
{
    const AudioStreamParams audio{32000, 353, 22050, 2};
    // One array serves all cases, each using its first entries. Thirteen is one more than the
    // largest count accepted below.
    const std::vector<VideoStreamParams> videos(13, Video(200000));
    ComHeld<IWMProfile> profile;
    EXPECT_EQ(BuildCustomProfile(&audio, nullptr, 13, videos.data(), &profile), E_INVALIDARG);
    EXPECT_EQ(profile.p, nullptr);
    EXPECT_EQ(BuildCustomProfile(&audio, nullptr, 1, nullptr, &profile), E_INVALIDARG);

    struct Case {
        WORD videos;
        bool script;
        DWORD streams;
        DWORD exclusions;
    };
    // The streams are the audio, the videos and the script: 1 + 2 + 1 = 4 in the last case. A
    // single video has nothing to exclude, hence 0 exclusions.
    for (const Case c : {Case{12, false, 13, 1}, Case{1, false, 2, 0}, Case{2, true, 4, 1}}) {
        ComHeld<IWMProfile> made;
        const DWORD script = 5000;
        ASSERT_EQ(BuildCustomProfile(&audio, c.script ? &script : nullptr, c.videos, videos.data(), &made), S_OK);
        DWORD count = 0;
        made->GetStreamCount(&count);
        EXPECT_EQ(count, c.streams);
        made->GetMutualExclusionCount(&count);
        EXPECT_EQ(count, c.exclusions);
        wchar_t name[32];
        DWORD length = 32;
        ASSERT_EQ(made->GetName(name, &length), S_OK);
        EXPECT_EQ(std::wstring(name), L"Custom Profile");
        if (c.videos == 2) {
            ComHeld<IWMMutualExclusion> exclusion;
            ASSERT_EQ(made->GetMutualExclusion(0, &exclusion), S_OK);
            WORD numbers[4];
            WORD n = 4;
            ASSERT_EQ(exclusion->GetStreams(numbers, &n), S_OK);
            // Numbers start at 1 with the audio, so two videos take 2 and 3. GetStream counts from
            // 0, which is why index 3 below yields number 4.
            EXPECT_EQ(std::vector<WORD>(numbers, numbers + n), (std::vector<WORD>{2, 3}));
            ComHeld<IWMStreamConfig> scriptStream;
            ASSERT_EQ(made->GetStream(3, &scriptStream), S_OK);
            WORD number = 0;
            scriptStream->GetStreamNumber(&number);
            EXPECT_EQ(number, 4);
        }
    }
}

TEST(CustomProfile, AudioFormatsMatchWithin249BitsAndByBlockAlignment)
{
    struct Case {
        DWORD bitrate;
        WORD videos;
        HRESULT result;
        WORD blockAlign; // checked when the build succeeds
    };
    // The runtime offers 10000 bit/s at 11025 Hz mono with block alignments 78 and 312.
    for (const Case c : {Case{10249, 1, S_OK, 78}, Case{9751, 1, S_OK, 78}, Case{10250, 1, NS_E_NO_AUDIO_CODEC, 0},
                         Case{9750, 1, NS_E_NO_AUDIO_CODEC, 0}, Case{10000, 0, S_OK, 312}}) {
        // 10249 and 9751 are 249 away from 10000 and match; 10250 and 9750 are 250 away and fail.
        const AudioStreamParams audio{c.bitrate, 353, 11025, 1};
        const VideoStreamParams video = Video(60000);
        ComHeld<IWMProfile> made;
        EXPECT_EQ(BuildCustomProfile(&audio, nullptr, c.videos, &video, &made), c.result) << c.bitrate;
        if (c.result != S_OK)
            continue;
        ComHeld<IWMStreamConfig> stream;
        ASSERT_EQ(made->GetStream(0, &stream), S_OK);
        const auto bytes = TypeOf(stream.p);
        const auto* type = reinterpret_cast<const WM_MEDIA_TYPE*>(bytes.data());
        EXPECT_EQ(wmvcore::ReadWaveFormat(type->pbFormat).blockAlign, c.blockAlign);
        EXPECT_EQ(type->lSampleSize, c.blockAlign);
        EXPECT_EQ(type->subtype, MediaSubtype(353));
        DWORD bitrate = 0;
        stream->GetBitrate(&bitrate);
        // The stream carries the offered rate, not the requested one: 10249 also reads back as
        // 10000.
        EXPECT_EQ(bitrate, 10000u);
    }
}

TEST(CustomProfile, VideoTimingAndKeyFrameSpacing)
{
    const AudioStreamParams audio{16000, 353, 16000, 1};
    struct Case {
        DWORD fps;
        LONGLONG avgTime;
    };
    // Frame times count units of 100 nanoseconds: 10000000 / 25 = 400000, and 10000000 / 30 =
    // 333333 with the fraction dropped.
    for (const Case c : {Case{25, 400000}, Case{30, 333333}}) {
        const VideoStreamParams video = Video(150000, c.fps);
        ComHeld<IWMProfile> made;
        ASSERT_EQ(BuildCustomProfile(&audio, nullptr, 1, &video, &made), S_OK);
        ComHeld<IWMStreamConfig> stream;
        ASSERT_EQ(made->GetStream(1, &stream), S_OK);
        const auto bytes = TypeOf(stream.p);
        const wmvcore::VideoInfo info =
            wmvcore::ReadVideoInfo(reinterpret_cast<const WM_MEDIA_TYPE*>(bytes.data())->pbFormat);
        EXPECT_EQ(info.avgTimePerFrame, c.avgTime);
        EXPECT_EQ(info.width, 320);
        EXPECT_EQ(info.height, 240);
        EXPECT_EQ(info.bitrate, 150000u);
        ComHeld<IWMVideoMediaProps> props;
        ASSERT_EQ(stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&props)), S_OK);
        LONGLONG spacing = 0;
        props->GetMaxKeyFrameSpacing(&spacing);
        // The spacing of 8 from Video is in seconds, this value in 100-nanosecond units: 8 *
        // 10000000.
        EXPECT_EQ(spacing, 80000000);
    }
    // A compression no codec offers.
    VideoStreamParams missing = Video(150000);
    missing.compression = MakeFourCC('M', 'P', '4', '3');
    ComHeld<IWMProfile> made;
    EXPECT_EQ(BuildCustomProfile(&audio, nullptr, 1, &missing, &made), NS_E_NO_VIDEO_CODEC);
}

} // namespace
