/*
 * Assembles a Windows Media profile from codec formats the runtime offers. BuildCustomProfile
 * creates an empty profile and adds the audio stream, the video streams, a bitrate exclusion among
 * several videos and an optional script stream, stopping at the first failure. The audio and video
 * steps search the codec list for a format that fits, copy its media type and hand it to
 * ConfigureStream before the stream joins the profile. Stream numbers tie the steps together:
 * audio is 1, videos count up from 2 and the script follows the last video.
 */
#include "customprofile.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A media type with its format block, copied out of a stream configuration.
struct TypeCopy {
    // Eight-byte words give the alignment WM_MEDIA_TYPE needs. The format block lies in the same
    // buffer and pbFormat points into it, so a TypeCopy may be moved, which keeps the buffer, but
    // a plain copy would still point into the old one.
    std::vector<std::uint64_t> storage;
    WM_MEDIA_TYPE* type() { return reinterpret_cast<WM_MEDIA_TYPE*>(storage.data()); }
};

// Asks twice: the first call, without a buffer, yields the size of the type plus its format block,
// the second fills the buffer.
HRESULT CopyType(IWMMediaProps* props, TypeCopy* copy)
{
    DWORD size = 0;
    HRESULT hr = props->GetMediaType(nullptr, &size);
    if (FAILED(hr))
        return hr;
    try {
        // Rounds up to whole words: 90 bytes take 12 words, or 96 bytes.
        copy->storage.assign((size + 7) / 8, 0);
    } catch (const std::bad_alloc&) {
        // Turned into a result code so that callers have only HRESULTs to handle.
        return E_OUTOFMEMORY;
    }
    return props->GetMediaType(copy->type(), &size);
}

// A format of the codec at codec/format, with its media type.
HRESULT FormatType(IWMCodecInfo* info, const GUID& major, DWORD codec, DWORD format, TypeCopy* copy)
{
    ComHeld<IWMStreamConfig> config;
    HRESULT hr = info->GetCodecFormat(major, codec, format, &config);
    if (FAILED(hr))
        return hr;
    ComHeld<IWMMediaProps> props;
    // Video formats are read through the video interface, which also offers GetMediaType.
    const IID& iid = major == WMMEDIATYPE_Video ? IID_IWMVideoMediaProps : IID_IWMMediaProps;
    hr = config->QueryInterface(iid, reinterpret_cast<void**>(&props));
    return FAILED(hr) ? hr : CopyType(props.p, copy);
}

} // namespace

// Sets up a stream that is not yet in a profile. The media type goes in through a second interface
// of the same object, so the caller's config carries everything when it is passed to AddStream.
HRESULT ConfigureStream(IWMStreamConfig* config, WORD number, const wchar_t* name, const wchar_t* connection,
                        DWORD bitrate, const WM_MEDIA_TYPE* type)
{
    HRESULT hr = config->SetStreamNumber(number);
    if (SUCCEEDED(hr))
        hr = config->SetStreamName(name);
    if (SUCCEEDED(hr))
        hr = config->SetConnectionName(connection);
    if (SUCCEEDED(hr))
        hr = config->SetBitrate(bitrate);
    if (FAILED(hr))
        return hr;
    ComHeld<IWMMediaProps> props;
    hr = config->QueryInterface(IID_IWMMediaProps, reinterpret_cast<void**>(&props));
    return FAILED(hr) ? hr : props->SetMediaType(type);
}

HRESULT AddAudioStream(IWMProfileManager* manager, IWMProfile* profile, const AudioStreamParams& audio,
                       bool smallBlocks)
{
    ComHeld<IWMCodecInfo> info;
    HRESULT hr = manager->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(&info));
    DWORD codecs = 0;
    if (SUCCEEDED(hr))
        hr = info->GetCodecInfoCount(WMMEDIATYPE_Audio, &codecs);
    TypeCopy chosen;
    bool found = false;
    // Block alignment of the best match so far. With smallBlocks the smallest wins, otherwise the
    // largest, so the search has to go through every format of every codec.
    WORD chosenAlign = 0;
    for (DWORD c = 0; SUCCEEDED(hr) && c < codecs; ++c) {
        DWORD formats = 0;
        hr = info->GetCodecFormatCount(WMMEDIATYPE_Audio, c, &formats);
        for (DWORD f = 0; SUCCEEDED(hr) && f < formats; ++f) {
            TypeCopy copy;
            if (FAILED(hr = FormatType(info.p, WMMEDIATYPE_Audio, c, f, &copy)))
                break;
            const WM_MEDIA_TYPE* t = copy.type();
            // Checked before the format is read as a wave format. An audio format of another kind
            // ends the whole search with an error; it is not skipped.
            if (t->formattype != WMFORMAT_WaveFormatEx || t->cbFormat < kWaveFormatExSize) {
                hr = E_FAIL;
                break;
            }
            const wmvcore::WaveFormat w = wmvcore::ReadWaveFormat(t->pbFormat);
            // Signed 64-bit, so a format below the wanted rate gives a negative difference and
            // does not wrap. Up to 249 bits per second either way is accepted: 8003 bytes a second
            // is 64024 bits, 24 above 64000.
            const long long difference = static_cast<long long>(w.avgBytesPerSec) * 8 - audio.bitrate;
            if (difference <= -250 || difference >= 250 || w.samplesPerSec != audio.sampleRate ||
                w.channels != audio.channels || w.tag != audio.formatTag)
                continue;
            // On equal alignment the later match wins.
            if (!found || (smallBlocks ? w.blockAlign <= chosenAlign : w.blockAlign >= chosenAlign)) {
                // Moved, so that pbFormat stays valid after copy goes out of scope.
                chosen = std::move(copy);
                chosenAlign = w.blockAlign;
                found = true;
            }
        }
    }
    if (FAILED(hr))
        return hr;
    if (!found)
        return NS_E_NO_AUDIO_CODEC;
    const wmvcore::WaveFormat w = wmvcore::ReadWaveFormat(chosen.type()->pbFormat);
    ComHeld<IWMStreamConfig> stream;
    if (FAILED(hr = profile->CreateNewStream(WMMEDIATYPE_Audio, &stream)))
        return hr;
    // A shallow copy: pbFormat still points into chosen, which must live until the stream is
    // configured.
    WM_MEDIA_TYPE type = *chosen.type();
    type.majortype = WMMEDIATYPE_Audio;
    type.subtype = MediaSubtype(w.tag);
    type.bFixedSizeSamples = TRUE;
    type.bTemporalCompression = FALSE;
    type.lSampleSize = w.blockAlign;
    type.formattype = WMFORMAT_WaveFormatEx;
    // The header plus the extra bytes it announces, but no more than the codec's block really
    // holds.
    type.cbFormat = std::min<ULONG>(kWaveFormatExSize + w.extraSize, chosen.type()->cbFormat);
    // The bitrate comes from the format found, not from the request, so the two may differ by the
    // tolerance above.
    hr = ConfigureStream(stream.p, 1, L"Audio Stream", L"Audio", w.avgBytesPerSec * 8, &type);
    return FAILED(hr) ? hr : profile->AddStream(stream.p);
}

HRESULT AddVideoStream(IWMProfileManager* manager, IWMProfile* profile, WORD number, const VideoStreamParams& video)
{
    ComHeld<IWMCodecInfo> info;
    HRESULT hr = manager->QueryInterface(IID_IWMCodecInfo, reinterpret_cast<void**>(&info));
    DWORD codecs = 0;
    if (SUCCEEDED(hr))
        hr = info->GetCodecInfoCount(WMMEDIATYPE_Video, &codecs);
    TypeCopy chosen;
    bool found = false;
    // Unlike the audio search, this one stops at the first format with the wanted compression.
    for (DWORD c = 0; SUCCEEDED(hr) && !found && c < codecs; ++c) {
        DWORD formats = 0;
        hr = info->GetCodecFormatCount(WMMEDIATYPE_Video, c, &formats);
        for (DWORD f = 0; SUCCEEDED(hr) && !found && f < formats; ++f) {
            TypeCopy copy;
            if (FAILED(hr = FormatType(info.p, WMMEDIATYPE_Video, c, f, &copy)))
                break;
            const WM_MEDIA_TYPE* t = copy.type();
            // A video format of another kind or too short is passed over, and its header is not
            // read.
            if (t->formattype == WMFORMAT_VideoInfo && t->cbFormat >= kVideoInfoHeaderSize &&
                wmvcore::ReadVideoInfo(t->pbFormat).compression == video.compression) {
                chosen = std::move(copy);
                found = true;
            }
        }
    }
    if (FAILED(hr))
        return hr;
    // A missing codec is reported ahead of a zero frame rate, and the zero is caught here because
    // the rate divides below.
    if (!found || video.framesPerSecond == 0)
        return found ? E_INVALIDARG : NS_E_NO_VIDEO_CODEC;
    WM_MEDIA_TYPE* type = chosen.type();
    // Starts from the codec's own header, so fields not replaced here keep its values; the result
    // is written back into the same format block.
    wmvcore::VideoInfo v = wmvcore::ReadVideoInfo(type->pbFormat);
    v.width = static_cast<LONG>(video.width);
    v.height = static_cast<LONG>(video.height);
    v.bitrate = video.bitrate;
    // In 100-ns units, rounded down: 30 frames a second give 333333.
    v.avgTimePerFrame = 10000000 / video.framesPerSecond;
    wmvcore::WriteVideoInfo(v, type->pbFormat);
    ComHeld<IWMStreamConfig> stream;
    if (FAILED(hr = profile->CreateNewStream(WMMEDIATYPE_Video, &stream)))
        return hr;
    ComHeld<IWMVideoMediaProps> props;
    hr = stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&props));
    if (SUCCEEDED(hr))
        hr = props->SetQuality(video.quality);
    // Seconds to 100-ns units. Widened first, because in 32 bits anything above 429 seconds would
    // overflow.
    if (SUCCEEDED(hr))
        hr = props->SetMaxKeyFrameSpacing(static_cast<LONGLONG>(video.keyFrameSpacingSeconds) * 10000000);
    if (SUCCEEDED(hr))
        hr = ConfigureStream(stream.p, number, L"Video Stream", L"Video", video.bitrate, type);
    return FAILED(hr) ? hr : profile->AddStream(stream.p);
}

HRESULT AddBitrateExclusion(IWMProfile* profile, WORD videoCount)
{
    ComHeld<IWMMutualExclusion> exclusion;
    HRESULT hr = profile->CreateNewMutualExclusion(&exclusion);
    if (SUCCEEDED(hr))
        hr = exclusion->SetType(CLSID_WMMUTEX_Bitrate);
    // Covers the numbers the videos were given: three videos are streams 2, 3 and 4. The exclusion
    // tells a reader to play one of them at a time.
    for (WORD n = 2; SUCCEEDED(hr) && n < videoCount + 2; ++n)
        hr = exclusion->AddStream(n);
    return FAILED(hr) ? hr : profile->AddMutualExclusion(exclusion.p);
}

HRESULT AddScriptStream(IWMProfile* profile, WORD number, DWORD bitrate)
{
    ComHeld<IWMStreamConfig> stream;
    HRESULT hr = profile->CreateNewStream(WMMEDIATYPE_Script, &stream);
    if (FAILED(hr))
        return hr;
    // A script stream's format block is just the GUID of its script type, 16 bytes. The media type
    // points at this local array, which therefore has to last through ConfigureStream.
    BYTE format[16];
    std::memcpy(format, &WMSCRIPTTYPE_TwoStrings, sizeof format);
    const WM_MEDIA_TYPE type{WMMEDIATYPE_Script, {}, FALSE, FALSE, 0, WMFORMAT_Script, sizeof format, format};
    hr = ConfigureStream(stream.p, number, L"Script Stream", L"Script", bitrate, &type);
    return FAILED(hr) ? hr : profile->AddStream(stream.p);
}

HRESULT BuildCustomProfile(const AudioStreamParams* audio, const DWORD* scriptBitrate, WORD videoCount,
                           const VideoStreamParams* videos, IWMProfile** profile)
{
    // Audio is required; videos may be null only when the count is 0, and a null scriptBitrate
    // means no script stream.
    if (!audio || !profile || videoCount > kMaxCustomVideoStreams || (videoCount && !videos))
        return E_INVALIDARG;
    ComHeld<IWMProfileManager> manager;
    HRESULT hr = WMCreateProfileManager(&manager);
    if (FAILED(hr))
        return hr;
    ComHeld<IWMProfile> made;
    hr = manager->CreateEmptyProfile(0x70000, &made);
    if (SUCCEEDED(hr))
        hr = made->SetName(L"Custom Profile");
    // With video present the audio takes the smallest blocks that fit, without video the largest.
    if (SUCCEEDED(hr))
        hr = AddAudioStream(manager.p, made.p, *audio, videoCount > 0);
    for (WORD i = 0; SUCCEEDED(hr) && i < videoCount; ++i)
        hr = AddVideoStream(manager.p, made.p, static_cast<WORD>(i + 2), videos[i]);
    // Runs after all videos are in, since it refers to them by number; a single video has nothing
    // to exclude.
    if (SUCCEEDED(hr) && videoCount > 1)
        hr = AddBitrateExclusion(made.p, videoCount);
    // The next free number: 2 without video, 5 after three videos.
    if (SUCCEEDED(hr) && scriptBitrate)
        hr = AddScriptStream(made.p, static_cast<WORD>(videoCount + 2), *scriptBitrate);
    // The caller's pointer is written only on success and then owns the profile; after a failure
    // it is left as it was.
    if (SUCCEEDED(hr))
        *profile = made.Take();
    return hr;
}
