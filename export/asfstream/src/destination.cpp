// Opening the runtime with its profile list, setting up one file, the write
// procedures and the end of the file.
#include "customprofile.h"
#include "state.h"

#include "platform/fourcc.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace asfstream {

// Drives the Windows Media writer runtime from opening to the end of a file, with one ModuleState
// shared by all steps. Opening creates the profile manager and writer and loads the system profile
// list; the filter hands out copies of its entries. Setting up a file picks a listed or custom
// profile, finds the inputs it gives the writer, sets their formats and begins writing. Only then
// does the caller receive the write procedures, which pass samples on until the file is ended.
// Ending a file keeps the writer and manager for the next one, while closing drops everything.
ModuleState& State()
{
    static ModuleState state;
    return state;
}

// Decodes UTF-8 strictly: a stray continuation byte, an invalid lead byte or a cut sequence
// returns false, with the characters decoded so far left in *wide.
bool ToWide(const char* text, std::wstring* wide, std::size_t limit)
{
    if (!text)
        return false;
    wide->clear();
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        const int extra = *s < 0x80             ? 0
                          : (*s & 0xE0) == 0xC0 ? 1
                          : (*s & 0xF0) == 0xE0 ? 2
                          : (*s & 0xF8) == 0xF0 ? 3
                                                : -1;
        if (extra < 0)
            return false;
        // The mask keeps the payload bits of the lead byte: 0x1F for one continuation byte, 0x0F
        // for two, 0x07 for three.
        std::uint32_t c = extra ? *s & (0x3F >> extra) : *s;
        for (int k = 1; k <= extra; ++k) {
            // The terminating NUL fails this test too, so a sequence cut off by the end of the
            // text is never read past it.
            if ((s[k] & 0xC0) != 0x80)
                return false;
            c = c << 6 | (s[k] & 0x3F);
        }
        s += extra + 1;
        wide->push_back(static_cast<wchar_t>(c));
        // Tested after the append, so exactly limit characters still pass.
        if (wide->size() > limit)
            return false;
    }
    return true;
}

// Encodes as UTF-8 into a fixed field, cutting text that is too long between characters. The size
// must be at least 1, because the NUL is written in every case.
void ToField(const std::wstring& wide, char* field, std::size_t size)
{
    std::size_t used = 0;
    for (wchar_t ch : wide) {
        const auto c = static_cast<std::uint32_t>(ch);
        char bytes[4];
        const std::size_t n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (n == 1) {
            bytes[0] = static_cast<char>(c);
        } else {
            // Fills the continuation bytes from the last one back, six bits each. U+20AC has n = 3
            // and gives 0x82 and 0xAC here, then 0xE2 as its lead byte.
            for (std::size_t k = n - 1; k > 0; --k)
                bytes[k] = static_cast<char>(0x80 | (c >> (6 * (n - 1 - k)) & 0x3F));
            // Shifting 0xF00 by n yields the length marker: 0xC0 for two bytes, 0xE0 for three,
            // 0xF0 for four.
            bytes[0] = static_cast<char>((0xF00 >> n & 0xFF) | c >> (6 * (n - 1)));
        }
        // The >= keeps one byte back for the NUL: a field of 51 takes at most 50 bytes of text.
        if (used + n >= size)
            break;
        std::memcpy(field + used, bytes, n);
        used += n;
    }
    field[used] = 0;
}

namespace {

// Clears the caller's pointer as well, so releasing the same slot again does nothing.
template <class T> void Release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Wide text from the runtime into a new string of the list.
char* NewText(const std::wstring& wide)
{
    // Four bytes for each wide character and one for the NUL is the longest result possible, so
    // ToField never cuts here. The strdup copy must be released with free, as CloseDestination
    // does.
    std::vector<char> field(wide.size() * 4 + 1);
    ToField(wide, field.data(), field.size());
    return strdup(field.data());
}

// The bitrates of a profile: its video streams' range with the first
// non-zero audio bitrate added, plus a tenth.
bool MeasureBitrates(IWMProfile* profile, ProfileEntry* entry, HRESULT* hr)
{
    DWORD count = 0;
    *hr = profile->GetStreamCount(&count);
    long long lowest = INT_MAX;
    long long highest = 0;
    long long audio = 0;
    bool video = false;
    // A failing call ends the loop with its code in *hr. The return value may already be true by
    // then, so the caller has to test *hr first.
    for (DWORD i = 0; SUCCEEDED(*hr) && i < count; ++i) {
        ComHeld<IWMStreamConfig> stream;
        if (FAILED(*hr = profile->GetStream(i, &stream)))
            break;
        GUID type{};
        DWORD bitrate = 0;
        if (FAILED(*hr = stream->GetStreamType(&type)) || FAILED(*hr = stream->GetBitrate(&bitrate)))
            break;
        if (type == WMMEDIATYPE_Video) {
            video = true;
            lowest = std::min<long long>(lowest, bitrate);
            highest = std::max<long long>(highest, bitrate);
        } else if (type == WMMEDIATYPE_Audio && audio == 0) {
            audio = bitrate;
        }
    }
    if (video) {
        // Video streams of 100000 and 250000 with audio of 32000 give 145200 and 310200. A single
        // video stream gives two equal values, which FilterProfiles takes as the sign of a
        // single-rate profile. The sums are 64-bit so that the multiplication by 110 cannot
        // overflow.
        entry->lowestBitrate = static_cast<std::int32_t>((lowest + audio) * 110 / 100);
        entry->highestBitrate = static_cast<std::int32_t>((highest + audio) * 110 / 100);
    }
    return video;
}

// Makes one entry for each system profile. A failure may leave the list half filled;
// OpenDestination then clears it through CloseDestination.
int LoadProfileList(ModuleState& s)
{
    DWORD count = 0;
    if (FAILED(s.manager->GetSystemProfileCount(&count)))
        return kVsOpen;
    s.profiles.assign(count, ProfileEntry{});
    for (DWORD i = 0; i < count; ++i) {
        ComHeld<IWMProfile> profile;
        HRESULT hr = s.manager->LoadSystemProfile(i, &profile);
        ProfileEntry& entry = s.profiles[i];
        const bool video = SUCCEEDED(hr) && MeasureBitrates(profile.p, &entry, &hr);
        if (FAILED(hr))
            return kVsOpen;
        // A profile without video keeps its blank entry, so positions in the list still match the
        // runtime's profile numbers.
        if (!video)
            continue;
        ComHeld<IWMProfile2> second;
        if (FAILED(profile->QueryInterface(IID_IWMProfile2, reinterpret_cast<void**>(&second))) ||
            FAILED(second->GetProfileID(&entry.id)))
            return kVsOpen;
        std::wstring texts[2];
        for (int t = 0; t < 2; ++t) {
            DWORD length = 0;
            auto get = t ? &IWMProfile::GetDescription : &IWMProfile::GetName;
            // The first call, without a buffer, only asks for the length, which counts the NUL;
            // the second fetches the text, and the last resize drops that NUL.
            if (FAILED((profile.p->*get)(nullptr, &length)))
                return kVsOpen;
            texts[t].resize(length);
            if (FAILED((profile.p->*get)(texts[t].data(), &length)))
                return kVsOpen;
            texts[t].resize(length ? length - 1 : 0);
        }
        entry.name = NewText(texts[0]);
        entry.description = NewText(texts[1]);
        // The offset keeps the index of a filled entry away from 0, the value FilterProfiles
        // skips: system profile 0 gets 5, profile 3 gets 8.
        entry.index = i + 5;
    }
    return kVsOk;
}

// The sum of the bitrates of all the profile's streams.
DWORD TotalBitrate(IWMProfile* profile)
{
    DWORD count = 0;
    DWORD total = 0;
    profile->GetStreamCount(&count);
    for (DWORD i = 0; i < count; ++i) {
        ComHeld<IWMStreamConfig> stream;
        DWORD bitrate = 0;
        // A stream that cannot be read is left out of the sum instead of failing the setup.
        if (SUCCEEDED(profile->GetStream(i, &stream)) && SUCCEEDED(stream->GetBitrate(&bitrate)))
            total += bitrate;
    }
    return total;
}

// The custom profile's audio by total bitrate: bitrate, rate, channels.
AudioStreamParams CustomAudio(DWORD total)
{
    // Each limit belongs to the next step up: 89999 gets 10000 for audio, 90000 gets 16000.
    if (total < 90000)
        return {10000, 353, 11025, 1};
    if (total < 200000)
        return {16000, 353, 16000, 1};
    if (total < 500000)
        return {32000, 353, 22050, 2};
    if (total < 2000000)
        return {64000, 353, 44100, 2};
    return {96000, 353, 44100, 2};
}

// The video input's subtype from the caller's FourCC, or from its bit count
// for uncompressed RGB.
GUID VideoSubtype(const DestinationSetup& setup)
{
    // A FourCC other than YUY2 yields the null GUID, as does an unlisted bit count below.
    if (setup.compression)
        return setup.compression == MakeFourCC('Y', 'U', 'Y', '2') ? WMMEDIASUBTYPE_YUY2 : GUID{};
    switch (setup.bitsPerPixel) {
    case 32: return WMMEDIASUBTYPE_RGB32;
    case 24: return WMMEDIASUBTYPE_RGB24;
    case 16: return WMMEDIASUBTYPE_RGB555;
    case 8: return WMMEDIASUBTYPE_RGB8;
    default: return {};
    }
}

// Changing the props object alone does not affect the writer; the new type takes effect only once
// SetInputProps hands it back.
HRESULT SetInput(IWMWriter* writer, DWORD input, IWMInputMediaProps* props, const WM_MEDIA_TYPE& type)
{
    HRESULT hr = props->SetMediaType(&type);
    return FAILED(hr) ? hr : writer->SetInputProps(input, props);
}

int SetVideoInput(ModuleState& s, const DestinationSetup& setup)
{
    // The video info header is built as bytes. Its bitmap header starts at offset 48, with the two
    // resolution fields 24 and 28 bytes into it.
    BYTE format[kVideoInfoHeaderSize];
    wmvcore::WriteVideoInfo({static_cast<LONG>(setup.width), static_cast<LONG>(setup.height), setup.videoBitrate,
                             setup.bitErrorRate, setup.avgTimePerFrame, static_cast<WORD>(setup.bitsPerPixel),
                             setup.compression},
                            format);
    // The bitmap header's resolution: 96 pixels per metre both ways.
    wmvcore::Put32(format + 48 + 24, 96);
    wmvcore::Put32(format + 48 + 28, 96);
    // Frames are declared as fixed in size and uncompressed: 320 by 240 at 24 bits makes samples
    // of 230400 bytes.
    const WM_MEDIA_TYPE type{
        WMMEDIATYPE_Video,  VideoSubtype(setup),  TRUE,  FALSE, setup.width * setup.height * setup.bitsPerPixel / 8,
        WMFORMAT_VideoInfo, kVideoInfoHeaderSize, format};
    return FAILED(SetInput(s.writer, s.videoInput, s.videoProps, type)) ? kVsVideoFormat : kVsOk;
}

int SetAudioInput(ModuleState& s, const DestinationSetup& setup)
{
    BYTE format[kWaveFormatExSize];
    // Copies just the fixed part of the wave format, so audioFormat must supply kWaveFormatExSize
    // bytes.
    std::memcpy(format, setup.audioFormat, sizeof format);
    const WM_MEDIA_TYPE type{
        WMMEDIATYPE_Audio,     setup.audioSubtype,    setup.audioFixedSizeSamples, setup.audioTemporalCompression,
        setup.audioSampleSize, WMFORMAT_WaveFormatEx, kWaveFormatExSize,           format};
    return FAILED(SetInput(s.writer, s.audioInput, s.audioProps, type)) ? kVsAudioFormat : kVsOk;
}

// The writer's inputs: the last audio and the last video input.
int FindInputs(ModuleState& s)
{
    DWORD count = 0;
    if (FAILED(s.writer->GetInputCount(&count)))
        return kVsComponent;
    for (DWORD i = 0; i < count; ++i) {
        IWMInputMediaProps* props = nullptr;
        GUID type{};
        if (FAILED(s.writer->GetInputProps(i, &props)))
            return kVsComponent;
        // An input that is neither audio nor video fails the whole setup. Its props are released
        // here because no slot has taken them yet.
        if (FAILED(props->GetType(&type)) || (type != WMMEDIATYPE_Audio && type != WMMEDIATYPE_Video)) {
            props->Release();
            return kVsComponent;
        }
        // The slot takes over the reference from GetInputProps, so one left by an earlier input of
        // the same type has to be released first.
        IWMInputMediaProps*& slot = type == WMMEDIATYPE_Audio ? s.audioProps : s.videoProps;
        Release(slot);
        slot = props;
        (type == WMMEDIATYPE_Audio ? s.audioInput : s.videoInput) = i;
    }
    // Audio is required; a profile without video passes, and videoProps stays null.
    return s.audioProps ? kVsOk : kVsCustomProfile;
}

// Fills count bytes with the fill word, in whole 32-bit words.
void FillWords(BYTE* p, DWORD count, const BYTE fill[4])
{
    for (DWORD i = 0; i + 4 <= count; i += 4)
        std::memcpy(p + i, fill, 4);
}

// Keeps the record's rectangle and fills the rest; nothing is copied when
// source and destination are one buffer.
void Mask(const VideoSampleRecord& r, const BYTE* source, BYTE* destination, DWORD stride)
{
    // Zero luma with chroma near its middle value is black in YUY2, where all zeros would show as
    // green. For RGB, zeros are black.
    static constexpr BYTE kYuy2Black[4] = {0x00, 0x7F, 0x00, 0x7F};
    static constexpr BYTE kZero[4] = {};
    const BYTE* fill = r.pixelFormat == MakeFourCC('Y', 'U', 'Y', '2') ? kYuy2Black : kZero;
    const DWORD bytesPerPixel = r.bitsPerPixel / 8;
    // The edges are clamped to the frame, so a rectangle reaching outside is cut. With a stride of
    // 960 at 24 bits, left 10 and width 400 give bytes 30 to 960, not 1230.
    const DWORD top = std::min(r.top, r.height);
    const DWORD bottom = std::min(r.top + r.rectHeight, r.height);
    const DWORD left = std::min(r.left * bytesPerPixel, stride);
    const DWORD right = std::min((r.left + r.rectWidth) * bytesPerPixel, stride);
    for (DWORD y = 0; y < r.height; ++y) {
        BYTE* line = destination + static_cast<std::size_t>(y) * stride;
        if (y < top || y >= bottom) {
            FillWords(line, stride, fill);
            continue;
        }
        FillWords(line, left, fill);
        FillWords(line + right, stride - right, fill);
        // The source is stepped by the record's own stride, the destination by the packed one.
        if (source != destination)
            std::memcpy(line + left, source + static_cast<std::size_t>(y) * r.stride + left, right - left);
    }
}

int WriteVideoSample(VideoSampleRecord* r)
{
    ModuleState& s = State();
    if (!r || !s.writer || !s.videoProps)
        return kVsVideoSample;
    // Rows go to the writer packed, without padding; r->stride describes only the caller's pixels.
    const DWORD stride = r->width * r->bitsPerPixel / 8;
    INSSBuffer* sample = r->sample;
    // Holds only a sample allocated here. One supplied by the caller stays the caller's to
    // release.
    ComHeld<INSSBuffer> allocated;
    BYTE* buffer = nullptr;
    DWORD length = 0;
    if (!sample) {
        if (FAILED(s.writer->AllocateSample(stride * r->height, &allocated)))
            return kVsVideoSample;
        sample = allocated.p;
    }
    if (FAILED(sample->GetBufferAndLength(&buffer, &length)))
        return kVsVideoSample;
    if (r->placement) {
        // Mask writes the full frame, so the buffer must hold all its rows. Pixels are needed only
        // when the caller gave no sample.
        if (length < stride * r->height || (r->sample ? false : !r->pixels))
            return kVsVideoSample;
        // With the caller's sample, source and destination are the same buffer, and only the area
        // around the rectangle is overwritten.
        Mask(*r, r->sample ? buffer : r->pixels, buffer, stride);
    } else if (!r->sample) {
        if (!r->pixels)
            return kVsVideoSample;
        if (r->stride == stride) {
            // Copies as many bytes as the buffer reports, so pixels must hold at least that many.
            std::memcpy(buffer, r->pixels, length);
        } else {
            // Strides differ, so rows are copied one by one, stopping before a row that would pass
            // the buffer's end.
            for (DWORD y = 0; y < r->height && (y + 1) * stride <= length; ++y)
                std::memcpy(buffer + y * stride, r->pixels + static_cast<std::size_t>(y) * r->stride, stride);
        }
    }
    // No pause after a frame: the writer takes frames as fast as they come.
    return FAILED(s.writer->WriteSample(s.videoInput, static_cast<QWORD>(r->time), 0, sample)) ? kVsVideoSample : kVsOk;
}

int WriteAudioSample(AudioSampleRecord* r)
{
    ModuleState& s = State();
    if (!r || !s.writer || !s.audioProps)
        return kVsAudioSample;
    // Cast directly, a negative time would become a huge unsigned one, so it is raised to 0.
    const QWORD time = r->time < 0 ? 0 : static_cast<QWORD>(r->time);
    INSSBuffer* sample = r->sample;
    ComHeld<INSSBuffer> allocated;
    if (!sample) {
        BYTE* buffer = nullptr;
        DWORD length = 0;
        if (!r->data || FAILED(s.writer->AllocateSample(r->byteCount, &allocated)) ||
            FAILED(allocated->GetBufferAndLength(&buffer, &length)))
            return kVsAudioSample;
        std::memcpy(buffer, r->data, length);
        sample = allocated.p;
    }
    return FAILED(s.writer->WriteSample(s.audioInput, time, 0, sample)) ? kVsAudioSample : kVsOk;
}

} // namespace

// May be called at any time and repeatedly, since released slots are null and free accepts null.
// It also ends the life of the names and descriptions that entries from FilterProfiles point to.
int CloseDestination()
{
    ModuleState& s = State();
    Release(s.audioProps);
    Release(s.videoProps);
    Release(s.profile);
    Release(s.advanced);
    Release(s.writer);
    Release(s.manager);
    for (ProfileEntry& e : s.profiles) {
        std::free(e.name);
        std::free(e.description);
    }
    s.profiles.clear();
    return kVsOk;
}

int OpenDestination()
{
    ModuleState& s = State();
    // Opening again starts from nothing, so objects and strings of an earlier opening are not
    // leaked.
    CloseDestination();
    int result = FAILED(WMCreateProfileManager(&s.manager)) ? kVsOpen : kVsOk;
    if (result == kVsOk) {
        ComHeld<IWMProfileManager2> second;
        // The profile version is optional and its result ignored, but it must be set before
        // LoadProfileList counts the system profiles.
        if (SUCCEEDED(s.manager->QueryInterface(IID_IWMProfileManager2, reinterpret_cast<void**>(&second))))
            second->SetSystemProfileVersion(0x70000);
        if (FAILED(WMCreateWriter(nullptr, &s.writer)) ||
            FAILED(s.writer->QueryInterface(IID_IWMWriterAdvanced, reinterpret_cast<void**>(&s.advanced))) ||
            FAILED(s.advanced->SetLiveSource(TRUE)))
            result = kVsOpen;
    }
    if (result == kVsOk)
        result = LoadProfileList(s);
    if (result != kVsOk)
        CloseDestination();
    return result;
}

// Needs a successful OpenDestination. The order is fixed: the profile determines the inputs, and
// the input formats must be set before writing begins.
int SetUpFile(DestinationSetup& setup)
{
    ModuleState& s = State();
    if (!setup.outputName)
        return kVsNoOutputName;
    if (!s.writer)
        return kVsComponent;
    // This failure closes the whole module, so it must be opened again; the later ones leave it
    // open.
    if (FAILED(s.advanced->SetLiveSource(setup.liveSource))) {
        CloseDestination();
        return kVsLiveSource;
    }
    std::wstring name;
    if (!ToWide(setup.outputName, &name))
        return kVsConversion;
    if (FAILED(s.writer->SetOutputFilename(name.c_str())))
        return kVsNoOutputName;
    Release(s.profile);
    // A listed profile takes precedence; the custom parameters are read only without one.
    if (setup.profile) {
        if (FAILED(s.manager->LoadProfileByID(setup.profile->id, &s.profile)))
            return kVsProfile;
    } else {
        if (!setup.custom)
            return kVsCustomProfile;
        const CustomProfileParams& c = *setup.custom;
        const AudioStreamParams audio = CustomAudio(c.totalBitrate);
        // Video gets what audio leaves: a total of 300000 splits into 32000 and 268000.
        const VideoStreamParams video{MakeFourCC('W', 'M', 'V', '1'),
                                      c.totalBitrate - audio.bitrate,
                                      c.height,
                                      c.width,
                                      c.framesPerSecond,
                                      c.quality,
                                      c.keyFrameSpacingSeconds};
        // The subtraction above is unsigned and wraps when the total is below the audio bitrate,
        // as with 5000 against 10000. Testing this first keeps the wrapped value from being used.
        if (c.totalBitrate < audio.bitrate || FAILED(BuildCustomProfile(&audio, nullptr, 1, &video, &s.profile)))
            return kVsCustomProfile;
    }
    if (FAILED(s.writer->SetProfile(s.profile)))
        return kVsProfile;
    setup.totalBitrate = TotalBitrate(s.profile);
    Release(s.audioProps);
    Release(s.videoProps);
    int result = FindInputs(s);
    if (result == kVsOk && s.videoProps)
        result = SetVideoInput(s, setup);
    if (result == kVsOk)
        result = SetAudioInput(s, setup);
    if (result == kVsOk && FAILED(s.writer->BeginWriting()))
        result = kVsBeginWriting;
    if (result != kVsOk)
        return result;
    // The procedures are set only after writing has begun. A null writeVideo tells the caller that
    // the profile has no video input.
    setup.writeVideo = s.videoProps ? WriteVideoSample : nullptr;
    setup.writeAudio = WriteAudioSample;
    return kVsOk;
}

// A file that could not be finished (a full disk) is reported as not
// written, with the message that asks to check the file.
int EndFile()
{
    ModuleState& s = State();
    // Without a writer there is nothing to finish, which counts as success. The releases below
    // happen even on failure, and the write procedures then refuse samples because the props are
    // null.
    const HRESULT hr = s.writer ? s.writer->EndWriting() : S_OK;
    Release(s.audioProps);
    Release(s.videoProps);
    Release(s.profile);
    return FAILED(hr) ? kVsVideoSample : kVsOk;
}

int FilterProfiles(DestinationRecord& record)
{
    auto& f = record.filter;
    std::vector<ProfileEntry> kept;
    for (const ProfileEntry& e : State().profiles) {
        // Index 0 marks entries without video, and -1 means no limit. The profile's whole range
        // must lie within the limits: 145200 to 310200 passes a highest of 350000 but not 300000,
        // and needs multiRate because its ends differ.
        if (e.index != 0 && (f.multiRate || e.lowestBitrate == e.highestBitrate) &&
            (f.highest == -1 || f.highest >= e.highestBitrate) && (f.lowest == -1 || f.lowest <= e.lowestBitrate))
            kept.push_back(e);
    }
    // Cleared first, so every failure leaves a null list with a count of 0. An earlier array is
    // not freed here.
    f.entries = nullptr;
    f.count = 0;
    if (kept.empty())
        return kVsOpen;
    f.entries = static_cast<ProfileEntry*>(std::malloc(kept.size() * sizeof(ProfileEntry)));
    if (!f.entries)
        return kVsOpen;
    // A bytewise copy: the entries share their text pointers with the module's list, and only the
    // array itself is new.
    std::memcpy(f.entries, kept.data(), kept.size() * sizeof(ProfileEntry));
    f.count = static_cast<DWORD>(kept.size());
    return kVsOk;
}

} // namespace asfstream
