// The writer: a profile's streams encoded into an ASF file over the shared
// FFmpeg writer, fed through one audio and one video input.
#include "objects.h"

#include "avencode/mediawriter.h"

#include <cmath>
#include <cstring>

namespace wmvcore {

namespace {

// Encodes samples into an ASF file according to a profile. SetProfile turns the profile's streams
// into encoder settings and creates at most one audio and one video input; SetInputProps then sets
// the format of what the caller will deliver. BeginWriting opens the encoder with both,
// WriteSample feeds it, and EndWriting finishes the file. The profile, the path and the input
// formats can be changed only while no file is being written. One video input supplies each video
// stream of the profile, and each of them picks the frames that suit its own rate.
class Sample final : public ComObject<INSSBuffer> {
public:
    // The length in use starts at the full size and can be lowered, or raised again, with
    // SetLength.
    explicit Sample(DWORD size) : bytes_(size), length_(size) {}
    // Hands out a pointer into the sample's own storage. It stays valid as long as the sample
    // lives, because the vector is never resized.
    HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) override
    {
        if (!buffer || !length)
            return E_POINTER;
        *buffer = bytes_.data();
        *length = length_;
        return S_OK;
    }
    HRESULT SetLength(DWORD length) override
    {
        if (length > bytes_.size())
            return E_INVALIDARG;
        length_ = length;
        return S_OK;
    }
    HRESULT GetMaxLength(DWORD* length) override
    {
        if (!length)
            return E_POINTER;
        *length = static_cast<DWORD>(bytes_.size());
        return S_OK;
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        return riid == IID_IUnknown || riid == IID_INSSBuffer ? this : nullptr;
    }

private:
    std::vector<BYTE> bytes_;
    DWORD length_;
};

// The format of one writer input. The writer hands out copies and also stores copies, so changing
// one of these has no effect on the writer until it is passed to SetInputProps.
class InputProps final : public ComObject<IWMInputMediaProps> {
public:
    explicit InputProps(const MediaType& media) : media_(media) {}
    HRESULT GetType(GUID* type) override
    {
        if (!type)
            return E_POINTER;
        *type = media_.major;
        return S_OK;
    }
    HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override { return CopyOut(media_, type, size); }
    HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override
    {
        if (!type)
            return E_POINTER;
        // An input cannot change between audio and video; just the format within its major type
        // can.
        if (type->majortype != media_.major)
            return E_INVALIDARG;
        media_ = CopyIn(*type);
        return S_OK;
    }
    const MediaType& Media() const { return media_; }

protected:
    void* FindInterface(REFIID riid) override
    {
        return riid == IID_IUnknown || riid == IID_IWMMediaProps || riid == IID_IWMInputMediaProps ? this : nullptr;
    }

private:
    MediaType media_;
};

// A video stream of the profile as the encoder takes it.
struct VideoPlan {
    avencode::VideoStream spec;
    // Number of the last frame sent to the encoder. It starts at -1 so that frame 0 counts as new.
    std::int64_t lastFrame = -1;
};

// The pixel layout of an input subtype; false for one the writer cannot take.
bool InputLayout(const MediaType& m, avencode::PixelLayout* layout)
{
    // The layout is written only on a match and left as it was otherwise.
    if (m.sub == WMMEDIASUBTYPE_YUY2)
        *layout = avencode::PixelLayout::Yuy2;
    else if (m.sub == WMMEDIASUBTYPE_RGB32)
        *layout = avencode::PixelLayout::Rgb32Up;
    else if (m.sub == WMMEDIASUBTYPE_RGB24)
        *layout = avencode::PixelLayout::Rgb24Up;
    else
        return false;
    return true;
}

bool AcceptableVideoInput(const MediaType& m)
{
    avencode::PixelLayout layout;
    // The length is tested before the block is read below, since ReadVideoInfo does no check of
    // its own.
    if (m.formatType != WMFORMAT_VideoInfo || m.format.size() < kVideoInfoHeaderSize || !InputLayout(m, &layout))
        return false;
    const VideoInfo v = ReadVideoInfo(m.format.data());
    // A negative height is allowed, and WriteSample takes its absolute value. Zero sizes and sides
    // over 4096 are refused.
    return v.width > 0 && v.height != 0 && v.width <= 4096 && std::abs(v.height) <= 4096;
}

// Takes 16-bit PCM, mono or stereo, from 8000 to 96000 samples per second. Block alignment must be
// exactly two bytes per channel, so 4 for stereo; WriteSample divides by it to count sample
// frames.
bool AcceptableAudioInput(const MediaType& m)
{
    if (m.formatType != WMFORMAT_WaveFormatEx || m.format.size() < kWaveFormatExSize || m.sub != WMMEDIASUBTYPE_PCM)
        return false;
    const WaveFormat w = ReadWaveFormat(m.format.data());
    return w.tag == 1 && w.bitsPerSample == 16 && (w.channels == 1 || w.channels == 2) &&
           w.blockAlign == w.channels * 2 && w.samplesPerSec >= 8000 && w.samplesPerSec <= 96000;
}

// Maps the profile's compression code to an FFmpeg encoder name. Null means there is none, and
// SetProfile then rejects the profile.
const char* VideoEncoder(DWORD compression)
{
    switch (compression) {
    case 0x31564D57: // 'WMV1'
        return "wmv1";
    case 0x32564D57: // 'WMV2'
        return "wmv2";
    default: return nullptr;
    }
}

const char* AudioEncoder(WORD tag) { return tag == 0x161 ? "wmav2" : tag == 0x160 ? "wmav1" : nullptr; }

// Two flags guard the order of calls: profiled_ is set once a whole profile has been accepted,
// writing_ between a successful BeginWriting and EndWriting.
class Writer final : public ComObject<IWMWriterAdvanced> {
public:
    ~Writer() override { ReleaseInputs(); }

    HRESULT SetProfile(IWMProfile* profile) override;
    HRESULT SetOutputFilename(const wchar_t* name) override
    {
        if (!name || !*name || writing_)
            return E_INVALIDARG;
        // Kept as UTF-8. The path survives EndWriting, so a further BeginWriting without a new
        // name opens the same path.
        path_ = Narrow(name);
        return S_OK;
    }
    HRESULT GetInputCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        if (!profiled_)
            return WMV_E_INVALID_REQUEST;
        *count = static_cast<DWORD>(inputs_.size());
        return S_OK;
    }
    HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) override
    {
        if (!props)
            return E_POINTER;
        if (input >= inputs_.size())
            return E_INVALIDARG;
        *props = new InputProps(inputs_[input]->Media());
        return S_OK;
    }
    HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) override;
    HRESULT BeginWriting() override;
    HRESULT EndWriting() override;
    HRESULT AllocateSample(DWORD size, INSSBuffer** sample) override
    {
        if (!sample)
            return E_POINTER;
        *sample = new Sample(size);
        return S_OK;
    }
    HRESULT WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) override;
    HRESULT SetLiveSource(BOOL live) override
    {
        if (writing_)
            return WMV_E_INVALID_REQUEST;
        live_ = live;
        return S_OK;
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        return riid == IID_IUnknown || riid == IID_IWMWriter || riid == IID_IWMWriterAdvanced ? this : nullptr;
    }

private:
    // Each pointer in the list owns one reference. Clearing the list afterwards keeps released
    // pointers from being used or released again.
    void ReleaseInputs()
    {
        for (InputProps* p : inputs_)
            p->Release();
        inputs_.clear();
    }
    // A full disk is reported as such, ahead of the general write error.
    HRESULT Failure() const { return encoder_.DiskFull() ? WMV_E_DISK_FULL : WMV_E_FILE_WRITE; }

    std::string path_;
    bool profiled_ = false;
    bool writing_ = false;
    BOOL live_ = FALSE;
    std::vector<InputProps*> inputs_; // audio first, then video, as the profile has them
    // Positions in inputs_, or -1 when the profile has no such stream.
    int audioInput_ = -1;
    int videoInput_ = -1;
    std::vector<VideoPlan> videos_;
    avencode::AudioStream audio_;
    bool hasAudio_ = false;
    avencode::MediaWriter encoder_;
};

// Reads the streams through the profile's interfaces and derives encoder settings and inputs from
// them. The old profile is dropped first, so after a failure the writer has none, and BeginWriting
// refuses until another call succeeds.
HRESULT Writer::SetProfile(IWMProfile* profile)
{
    if (!profile)
        return E_POINTER;
    if (writing_)
        return WMV_E_INVALID_REQUEST;
    ReleaseInputs();
    videos_.clear();
    hasAudio_ = false;
    audioInput_ = videoInput_ = -1;
    profiled_ = false;
    DWORD count = 0;
    HRESULT hr = profile->GetStreamCount(&count);
    for (DWORD i = 0; SUCCEEDED(hr) && i < count; ++i) {
        IWMStreamConfig* stream = nullptr;
        if (FAILED(hr = profile->GetStream(i, &stream)))
            break;
        GUID type{};
        DWORD bitrate = 0;
        DWORD size = 0;
        stream->GetStreamType(&type);
        stream->GetBitrate(&bitrate);
        stream->GetMediaType(nullptr, &size);
        // The type and its format block come in one buffer of the size just asked for. Using
        // 64-bit words aligns it for the structure, and the count is rounded up: 90 bytes take 12
        // words.
        std::vector<std::uint64_t> buffer((size + 7) / 8);
        auto* wm = reinterpret_cast<WM_MEDIA_TYPE*>(buffer.data());
        hr = stream->GetMediaType(wm, &size);
        const MediaType m = SUCCEEDED(hr) ? CopyIn(*wm) : MediaType{};
        if (SUCCEEDED(hr) && type == WMMEDIATYPE_Video) {
            // A format block too short to read leaves a blank VideoInfo, which the tests below
            // reject.
            const VideoInfo v = m.format.size() >= kVideoInfoHeaderSize ? ReadVideoInfo(m.format.data()) : VideoInfo{};
            IWMVideoMediaProps* props = nullptr;
            DWORD quality = 0;
            LONGLONG spacing = 0;
            // Quality and spacing stay 0 if the stream does not offer the video interface; that is
            // not treated as an error.
            if (SUCCEEDED(stream->QueryInterface(IID_IWMVideoMediaProps, reinterpret_cast<void**>(&props)))) {
                props->GetQuality(&quality);
                props->GetMaxKeyFrameSpacing(&spacing);
                props->Release();
            }
            const char* encoder = VideoEncoder(v.compression);
            // A positive frame time is needed further on too, as the divisor for the key interval
            // here and for frame numbers in WriteSample.
            if (!encoder || v.width <= 0 || v.height <= 0 || v.avgTimePerFrame <= 0) {
                hr = NS_E_NO_VIDEO_CODEC;
            } else {
                VideoPlan plan;
                plan.spec.encoder = encoder;
                plan.spec.width = v.width;
                plan.spec.height = v.height;
                // The rate is kept as a fraction of 100-nanosecond units: 10000000 / 400000 is 25
                // frames per second.
                plan.spec.rateNum = 10000000;
                plan.spec.rateDen = static_cast<int>(v.avgTimePerFrame);
                plan.spec.bitrate = bitrate;
                // Turns the spacing from time into frames: 80000000 / 666666 gives 120. A spacing
                // shorter than one frame becomes 1, so that it is not confused with the 0 used for
                // no spacing.
                plan.spec.keyInterval =
                    spacing > 0 ? static_cast<int>(std::max<LONGLONG>(1, spacing / v.avgTimePerFrame)) : 0;
                plan.spec.quality = static_cast<int>(quality);
                videos_.push_back(plan);
            }
        } else if (SUCCEEDED(hr) && type == WMMEDIATYPE_Audio) {
            const WaveFormat w = m.format.size() >= kWaveFormatExSize ? ReadWaveFormat(m.format.data()) : WaveFormat{};
            const char* encoder = AudioEncoder(w.tag);
            // There is room for one audio stream; a second one fails the whole profile.
            if (!encoder || hasAudio_) {
                hr = NS_E_NO_AUDIO_CODEC;
            } else {
                // FFmpeg's WMA encoders take no less than 24 kbit/s: the
                // lowest profiles' audio is encoded at that.
                audio_ = {encoder, static_cast<int>(w.samplesPerSec), w.channels,
                          std::max<std::int64_t>(24000, static_cast<std::int64_t>(w.avgBytesPerSec) * 8)};
                hasAudio_ = true;
            }
        }
        // Errors above set hr instead of leaving the loop, so the stream is released on those
        // paths as well. A script stream matches neither branch and is passed over.
        stream->Release();
    }
    if (FAILED(hr))
        return hr;
    if (hasAudio_) {
        MediaType pcm{WMMEDIATYPE_Audio, WMMEDIASUBTYPE_PCM, TRUE, FALSE, 4, WMFORMAT_WaveFormatEx, {}};
        pcm.format.resize(kWaveFormatExSize);
        WriteWaveFormat({}, pcm.format.data());
        // The index is taken before the input is appended. Audio therefore gets 0, and video gets
        // 1, or 0 in a profile without audio.
        audioInput_ = static_cast<int>(inputs_.size());
        inputs_.push_back(new InputProps(pcm));
    }
    if (!videos_.empty()) {
        // The input starts out as RGB24 in the size and rate of the first video stream. For 320 x
        // 240 a sample is 230400 bytes.
        const avencode::VideoStream& first = videos_.front().spec;
        MediaType rgb{WMMEDIATYPE_Video,
                      WMMEDIASUBTYPE_RGB24,
                      TRUE,
                      FALSE,
                      static_cast<ULONG>(first.width * first.height * 3),
                      WMFORMAT_VideoInfo,
                      {}};
        rgb.format.resize(kVideoInfoHeaderSize);
        WriteVideoInfo({first.width, first.height, 0, 0, first.rateDen, 24, 0}, rgb.format.data());
        videoInput_ = static_cast<int>(inputs_.size());
        inputs_.push_back(new InputProps(rgb));
    }
    profiled_ = true;
    return S_OK;
}

HRESULT Writer::SetInputProps(DWORD input, IWMInputMediaProps* props)
{
    // Accepts just the writer's own props objects; null and other implementations both give
    // E_POINTER.
    auto* in = dynamic_cast<InputProps*>(props);
    if (!in)
        return E_POINTER;
    if (input >= inputs_.size() || writing_)
        return E_INVALIDARG;
    const MediaType& m = in->Media();
    // There are at most two inputs, so a valid index that is not the audio one is the video one.
    const bool ok = static_cast<int>(input) == audioInput_ ? AcceptableAudioInput(m) : AcceptableVideoInput(m);
    if (!ok)
        return E_INVALIDARG;
    // The reference m stays valid here, because the caller's object is never the stored one:
    // GetInputProps gives out copies. A fresh copy goes in, so later edits by the caller do not
    // reach the writer.
    inputs_[input]->Release();
    inputs_[input] = new InputProps(m);
    return S_OK;
}

HRESULT Writer::BeginWriting()
{
    if (!profiled_ || path_.empty() || writing_)
        return WMV_E_INVALID_REQUEST;
    std::vector<avencode::VideoStream> specs;
    for (VideoPlan& v : videos_) {
        // Frame numbers start over for each file; otherwise the first frames of a second file
        // would be dropped as old.
        v.lastFrame = -1;
        specs.push_back(v.spec);
    }
    avencode::PcmFormat pcm;
    if (audioInput_ >= 0) {
        const WaveFormat w = ReadWaveFormat(inputs_[static_cast<std::size_t>(audioInput_)]->Media().format.data());
        pcm = {static_cast<int>(w.samplesPerSec), w.channels};
    }
    if (!encoder_.Open(path_, "asf", specs, hasAudio_ ? &audio_ : nullptr, pcm))
        return encoder_.DiskFull() ? WMV_E_DISK_FULL : WMV_E_FILE_OPEN;
    // Set only after the encoder has opened, so a failed start can be tried again.
    writing_ = true;
    return S_OK;
}

HRESULT Writer::EndWriting()
{
    if (!writing_)
        return WMV_E_INVALID_REQUEST;
    // Cleared before finishing, so the session is over even if Finish fails, and a second
    // EndWriting is refused.
    writing_ = false;
    return encoder_.Finish() ? S_OK : Failure();
}

HRESULT Writer::WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample)
{
    if (!sample)
        return E_POINTER;
    if (!writing_ || input >= inputs_.size())
        return WMV_E_INVALID_REQUEST;
    BYTE* data = nullptr;
    DWORD length = 0;
    sample->GetBufferAndLength(&data, &length);
    const MediaType& m = inputs_[input]->Media();
    if (static_cast<int>(input) == audioInput_) {
        const WaveFormat w = ReadWaveFormat(m.format.data());
        // The encoder wants sample frames, not bytes: 4096 bytes of 16-bit stereo are 1024 frames,
        // and an incomplete last one is left out. The sample's time is not passed on for audio.
        return encoder_.WriteAudio(reinterpret_cast<const std::int16_t*>(data), static_cast<int>(length / w.blockAlign))
                   ? S_OK
                   : Failure();
    }
    const VideoInfo v = ReadVideoInfo(m.format.data());
    avencode::Picture picture;
    // The result needs no check: the input holds either the RGB24 default or a type that
    // SetInputProps has passed through the same function.
    InputLayout(m, &picture.layout);
    picture.width = v.width;
    picture.height = std::abs(v.height);
    // Rows are padded to a multiple of four bytes: 175 pixels at 24 bits are 525 bytes and take
    // 528.
    picture.stride = (v.width * v.bitCount / 8 + 3) & ~3;
    // A buffer shorter than the whole picture is refused before the encoder gets to read it; a
    // longer one is fine.
    if (length < static_cast<DWORD>(picture.stride * picture.height))
        return E_INVALIDARG;
    picture.data = data;
    for (std::size_t i = 0; i < videos_.size(); ++i) {
        VideoPlan& plan = videos_[i];
        // The frame of the stream's own rate that the time falls in; frames
        // of a faster source that fall in one output frame are dropped.
        const auto period = static_cast<QWORD>(plan.spec.rateDen);
        // Rounds to the nearest frame. With a period of 666666, time 333332 gives frame 0 and
        // 333333 gives frame 1, so a source at 333333 per frame has its third frame, at 666666,
        // fall in frame 1 again.
        const auto frame = static_cast<std::int64_t>((time + period / 2) / period);
        // Also drops samples whose time goes backwards, so the frame numbers given to the encoder
        // rise strictly for each stream.
        if (frame <= plan.lastFrame)
            continue;
        plan.lastFrame = frame;
        // The first failure ends the call, and video streams later in the list do not get this
        // picture.
        if (!encoder_.WriteVideo(static_cast<int>(i), picture, frame))
            return Failure();
    }
    return S_OK;
}

} // namespace

} // namespace wmvcore

// The first argument is accepted and ignored. The caller receives the new writer's reference and
// must release it.
HRESULT WMCreateWriter(IUnknown* reserved, IWMWriter** writer)
{
    if (!writer)
        return E_POINTER;
    *writer = new wmvcore::Writer;
    return S_OK;
}
