// Profiles, their streams and mutual exclusions, the system profiles and the
// installed codecs' formats.
#include "objects.h"

#include <cstring>
#include <cwchar>

namespace wmvcore {

// Serves profiles and codec formats as in-memory COM objects and converts their format blocks to
// and from little-endian bytes. A ProfileManager builds a Profile from a fixed table or an empty
// one, and AudioConfig and VideoConfig turn table rows into StreamConfig objects whose format
// bytes come from WriteWaveFormat and WriteVideoInfo. Callers read those bytes back through
// CopyOut, and the Read functions undo the Write functions. A caller that builds a profile by hand
// creates a stream, fills it and then adds it, because creation alone does not attach it. Objects
// leave with a reference that the receiver must release.
void Put16(BYTE* p, WORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* p, DWORD v)
{
    Put16(p, static_cast<WORD>(v));
    Put16(p + 2, static_cast<WORD>(v >> 16));
}
void Put64(BYTE* p, QWORD v)
{
    Put32(p, static_cast<DWORD>(v));
    Put32(p + 4, static_cast<DWORD>(v >> 32));
}
WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
// The upper half is widened to DWORD before the shift; as a promoted int, a half of 0x8000 or more
// would be shifted into the sign bit.
DWORD Get32(const BYTE* p) { return Get16(p) | static_cast<DWORD>(Get16(p + 2)) << 16; }
QWORD Get64(const BYTE* p) { return Get32(p) | static_cast<QWORD>(Get32(p + 4)) << 32; }

// Lays the seven fields out at fixed offsets, without padding, so b must have room for 18 bytes.
// ReadWaveFormat uses the same offsets, and the two must change together.
void WriteWaveFormat(const WaveFormat& f, BYTE* b)
{
    Put16(b, f.tag);
    Put16(b + 2, f.channels);
    Put32(b + 4, f.samplesPerSec);
    Put32(b + 8, f.avgBytesPerSec);
    Put16(b + 12, f.blockAlign);
    Put16(b + 14, f.bitsPerSample);
    Put16(b + 16, f.extraSize);
}

// The braces fill WaveFormat by position, so the order of the reads has to follow the order of its
// fields. The caller checks that the block is long enough before coming here.
WaveFormat ReadWaveFormat(const BYTE* b)
{
    return {Get16(b), Get16(b + 2), Get32(b + 4), Get32(b + 8), Get16(b + 12), Get16(b + 14), Get16(b + 16)};
}

// VIDEOINFOHEADER: source and target rectangles, bitrate, bit error rate,
// time per frame, then the 40-byte bitmap header.
void WriteVideoInfo(const VideoInfo& v, BYTE* b)
{
    // Clearing first leaves the fields not written below at zero, among them the left and top of
    // both rectangles and the image size in the bitmap header.
    std::memset(b, 0, kVideoInfoHeaderSize);
    // The rectangles are 16 bytes each, with right at offset 8 and bottom at 12, so both become 0,
    // 0, width, height: right lands at bytes 8 and 24, bottom at 12 and 28.
    for (int r = 0; r < 2; ++r) {
        Put32(b + 16 * r + 8, static_cast<DWORD>(v.width));
        Put32(b + 16 * r + 12, static_cast<DWORD>(v.height));
    }
    Put32(b + 32, v.bitrate);
    Put32(b + 36, v.bitErrorRate);
    Put64(b + 40, static_cast<QWORD>(v.avgTimePerFrame));
    // The bitmap header follows the 48 bytes of rectangles, rates and frame time. Its own offsets
    // are counted from here.
    BYTE* bi = b + 48;
    Put32(bi, 40);
    Put32(bi + 4, static_cast<DWORD>(v.width));
    Put32(bi + 8, static_cast<DWORD>(v.height));
    Put16(bi + 12, 1);
    Put16(bi + 14, v.bitCount);
    Put32(bi + 16, v.compression);
}

// Takes width and height from the bitmap header, not from the rectangles. The casts back to LONG
// restore a negative height that WriteVideoInfo stored as a DWORD. The block must hold a whole
// VIDEOINFOHEADER.
VideoInfo ReadVideoInfo(const BYTE* b)
{
    const BYTE* bi = b + 48;
    return {static_cast<LONG>(Get32(bi + 4)),
            static_cast<LONG>(Get32(bi + 8)),
            Get32(b + 32),
            Get32(b + 36),
            static_cast<LONGLONG>(Get64(b + 40)),
            Get16(bi + 14),
            Get32(bi + 16)};
}

// The format block is copied into the vector, so the result stays usable after the caller frees or
// reuses its own. A null pointer or a zero length gives an empty format.
MediaType CopyIn(const WM_MEDIA_TYPE& t)
{
    MediaType m{t.majortype, t.subtype, t.bFixedSizeSamples, t.bTemporalCompression, t.lSampleSize, t.formattype, {}};
    if (t.pbFormat && t.cbFormat)
        m.format.assign(t.pbFormat, t.pbFormat + t.cbFormat);
    return m;
}

// Writes the structure and its format block into one caller buffer, the block right behind the
// structure. A null out asks for the size. A buffer that is too small fails and leaves *size as it
// was, so the needed size has to be asked for with a null out.
HRESULT CopyOut(const MediaType& m, WM_MEDIA_TYPE* out, DWORD* size)
{
    if (!size)
        return E_POINTER;
    const DWORD needed = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + m.format.size());
    if (!out) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed)
        return E_INVALIDARG;
    *out = {m.major, m.sub, m.fixedSize, m.temporal, m.sampleSize, m.formatType, static_cast<ULONG>(m.format.size()),
            nullptr};
    if (!m.format.empty()) {
        // The pointer leads into the caller's own buffer: there is nothing extra to free, but it
        // goes stale if the bytes are moved elsewhere.
        out->pbFormat = reinterpret_cast<BYTE*>(out + 1);
        std::memcpy(out->pbFormat, m.format.data(), m.format.size());
    }
    *size = needed;
    return S_OK;
}

// Encodes one wchar_t at a time; null gives an empty string. For example 0xE9 takes the two-byte
// branch: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9. The four-byte branch can be reached only where
// wchar_t is wider than 16 bits.
std::string Narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text) {
        const auto c = static_cast<std::uint32_t>(*text);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring Widen(const std::string& text)
{
    std::wstring out;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow: 0xC3 is below 0xE0, so one.
        const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        // The shifted mask strips the length marker from the lead byte: 0x1F, 0x0F and 0x07 for
        // one, two and three following bytes. With C3 A9 this leaves 3, and the loop makes 3 << 6
        // | 0x29, which is 0xE9.
        std::uint32_t c = extra == 0 ? b : b & (0x3F >> extra);
        // The second bound keeps a sequence cut off by the end of the text from being read past
        // it.
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += static_cast<wchar_t>(c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// Lengths count wide characters with the NUL, not bytes, so an empty text needs 1. On a short
// buffer *length is left alone and nothing is copied.
HRESULT CopyText(const std::wstring& text, wchar_t* buffer, DWORD* length)
{
    if (!length)
        return E_POINTER;
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (buffer) {
        if (*length < needed)
            return E_INVALIDARG;
        std::wmemcpy(buffer, text.c_str(), needed);
    }
    *length = needed;
    return S_OK;
}

// Copies field by field, so a field added to the class has to be added here too, or
// Profile::AddStream would lose it. The caller owns the new object's reference.
StreamConfig* StreamConfig::Clone() const
{
    auto* copy = new StreamConfig(type_);
    copy->number_ = number_;
    copy->name_ = name_;
    copy->connection_ = connection_;
    copy->bitrate_ = bitrate_;
    copy->quality_ = quality_;
    copy->spacing_ = spacing_;
    copy->media_ = media_;
    return copy;
}

void* StreamConfig::FindInterface(REFIID riid)
{
    if (riid == IID_IUnknown || riid == IID_IWMMediaProps || riid == IID_IWMStreamConfig)
        return this;
    // The class implements the video interface for each stream type, but hands it out just for
    // video. On other streams the query finds nothing, which is how a caller can tell that quality
    // and key frame spacing do not apply.
    if (riid == IID_IWMVideoMediaProps && type_ == WMMEDIATYPE_Video)
        return this;
    return nullptr;
}

HRESULT StreamConfig::GetType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = type_;
    return S_OK;
}

HRESULT StreamConfig::SetMediaType(const WM_MEDIA_TYPE* type)
{
    if (!type)
        return E_POINTER;
    // The major type is fixed when the stream is created. A mismatch is refused before media_ is
    // touched, so the previous format survives.
    if (type->majortype != type_)
        return E_INVALIDARG;
    media_ = CopyIn(*type);
    return S_OK;
}

HRESULT StreamConfig::GetStreamNumber(WORD* number)
{
    if (!number)
        return E_POINTER;
    *number = number_;
    return S_OK;
}

HRESULT StreamConfig::SetStreamNumber(WORD number)
{
    // Numbers run from 1 to 63. A new stream holds 0 until this succeeds, and a refused number
    // leaves the old one in place.
    if (number < 1 || number > 63)
        return E_INVALIDARG;
    number_ = number;
    return S_OK;
}

HRESULT StreamConfig::SetStreamName(const wchar_t* name)
{
    if (!name)
        return E_POINTER;
    name_ = name;
    return S_OK;
}

HRESULT StreamConfig::SetConnectionName(const wchar_t* name)
{
    if (!name)
        return E_POINTER;
    connection_ = name;
    return S_OK;
}

HRESULT StreamConfig::GetBitrate(DWORD* bitrate)
{
    if (!bitrate)
        return E_POINTER;
    *bitrate = bitrate_;
    return S_OK;
}

HRESULT StreamConfig::SetBitrate(DWORD bitrate)
{
    bitrate_ = bitrate;
    return S_OK;
}

HRESULT StreamConfig::SetQuality(DWORD quality)
{
    // Quality is a scale from 0 to 100, both ends allowed.
    if (quality > 100)
        return E_INVALIDARG;
    quality_ = quality;
    return S_OK;
}

HRESULT StreamConfig::SetMaxKeyFrameSpacing(LONGLONG spacing)
{
    // Spacing is a time in 100-nanosecond units, the same as the time per frame that the writer
    // divides it by. Zero is accepted and makes the writer pass a key interval of 0.
    if (spacing < 0)
        return E_INVALIDARG;
    spacing_ = spacing;
    return S_OK;
}

HRESULT StreamConfig::GetQuality(DWORD* quality)
{
    if (!quality)
        return E_POINTER;
    *quality = quality_;
    return S_OK;
}

HRESULT StreamConfig::GetMaxKeyFrameSpacing(LONGLONG* spacing)
{
    if (!spacing)
        return E_POINTER;
    *spacing = spacing_;
    return S_OK;
}

namespace {

// The Get...Count and Get... calls of a profile's lists: the count, and the
// item at an index with a reference for the caller.
template <class List> HRESULT CountOf(const List& list, DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<DWORD>(list.size());
    return S_OK;
}

template <class List, class Item> HRESULT ItemOf(const List& list, DWORD index, Item** item)
{
    if (!item)
        return E_POINTER;
    // An empty list refuses index 0 as well. The result pointer is written only after this test,
    // so a failing call leaves it unchanged.
    if (index >= list.size())
        return E_INVALIDARG;
    *item = list[index].get();
    (*item)->AddRef();
    return S_OK;
}

// A list of stream numbers that belong together. The numbers are not compared with a profile's
// streams, and a number added twice is kept twice.
class MutualExclusion final : public ComObject<IWMMutualExclusion> {
public:
    HRESULT SetType(REFGUID type) override
    {
        type_ = type;
        return S_OK;
    }
    HRESULT AddStream(WORD number) override
    {
        numbers_.push_back(number);
        return S_OK;
    }
    // Meant to be called twice: with null numbers for the count, then with an array of that size.
    // Too small an array is refused before a number is copied, and *count then keeps the caller's
    // value.
    HRESULT GetStreams(WORD* numbers, WORD* count) override
    {
        if (!count)
            return E_POINTER;
        if (numbers) {
            if (*count < numbers_.size())
                return E_INVALIDARG;
            std::copy(numbers_.begin(), numbers_.end(), numbers);
        }
        *count = static_cast<WORD>(numbers_.size());
        return S_OK;
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        return riid == IID_IUnknown || riid == IID_IWMMutualExclusion ? this : nullptr;
    }

private:
    GUID type_{};
    std::vector<WORD> numbers_;
};

// Holds its streams and exclusions through Ref, which takes over a reference without adding one
// and releases it when the profile goes. Streams added from outside are copied, while exclusions
// are shared with the caller.
class Profile final : public ComObject<IWMProfile2> {
public:
    Profile(const GUID& id, std::wstring name, std::wstring description)
        : id_(id), name_(std::move(name)), description_(std::move(description))
    {
    }

    HRESULT GetName(wchar_t* name, DWORD* length) override { return CopyText(name_, name, length); }
    HRESULT GetDescription(wchar_t* text, DWORD* length) override { return CopyText(description_, text, length); }
    HRESULT SetName(const wchar_t* name) override
    {
        if (!name)
            return E_POINTER;
        name_ = name;
        return S_OK;
    }
    HRESULT GetStreamCount(DWORD* count) override { return CountOf(streams_, count); }
    HRESULT GetStream(DWORD index, IWMStreamConfig** stream) override { return ItemOf(streams_, index, stream); }
    HRESULT CreateNewStream(REFGUID type, IWMStreamConfig** stream) override
    {
        if (!stream)
            return E_POINTER;
        // The new stream has number 0 and an empty format, and the profile does not keep it. The
        // caller fills it in and passes it to AddStream.
        if (type != WMMEDIATYPE_Audio && type != WMMEDIATYPE_Video && type != WMMEDIATYPE_Script)
            return E_INVALIDARG;
        *stream = new StreamConfig(type);
        return S_OK;
    }
    // The profile keeps a copy, as the runtime does.
    HRESULT AddStream(IWMStreamConfig* stream) override
    {
        // Copying needs the private state of StreamConfig, so another implementation of the
        // interface is refused here. Null ends the same way, with E_INVALIDARG.
        auto* config = dynamic_cast<StreamConfig*>(stream);
        if (!config)
            return E_INVALIDARG;
        WORD number = 0;
        config->GetStreamNumber(&number);
        // Stream numbers must be unique within a profile. Two streams that were never numbered
        // both hold 0, so the second of them is refused too.
        for (const Ref<StreamConfig>& s : streams_) {
            WORD other = 0;
            s->GetStreamNumber(&other);
            if (other == number)
                return E_INVALIDARG;
        }
        streams_.emplace_back(config->Clone());
        return S_OK;
    }
    HRESULT CreateNewMutualExclusion(IWMMutualExclusion** exclusion) override
    {
        if (!exclusion)
            return E_POINTER;
        *exclusion = new MutualExclusion;
        return S_OK;
    }
    HRESULT AddMutualExclusion(IWMMutualExclusion* exclusion) override
    {
        if (!exclusion)
            return E_POINTER;
        // Ref adopts the pointer without counting it, so the reference it will release has to be
        // taken first. Without this the profile would give up the caller's own reference.
        exclusion->AddRef();
        // The object itself is stored, not a copy: stream numbers the caller adds to it afterwards
        // show up in the profile.
        exclusions_.emplace_back(exclusion);
        return S_OK;
    }
    HRESULT GetMutualExclusionCount(DWORD* count) override { return CountOf(exclusions_, count); }
    HRESULT GetMutualExclusion(DWORD index, IWMMutualExclusion** exclusion) override
    {
        return ItemOf(exclusions_, index, exclusion);
    }
    HRESULT GetProfileID(GUID* id) override
    {
        if (!id)
            return E_POINTER;
        *id = id_;
        return S_OK;
    }

    // Takes over the caller's reference and stores the stream without copying it or checking its
    // number, so the caller must hand in distinct numbers.
    void Add(StreamConfig* stream) { streams_.emplace_back(stream); }

protected:
    void* FindInterface(REFIID riid) override
    {
        return riid == IID_IUnknown || riid == IID_IWMProfile || riid == IID_IWMProfile2 ? this : nullptr;
    }

private:
    GUID id_;
    std::wstring name_;
    std::wstring description_;
    std::vector<Ref<StreamConfig>> streams_;
    std::vector<Ref<IWMMutualExclusion>> exclusions_;
};

// Put32 writes the low byte first, so in the format block the bytes read W, M, V, 1.
constexpr DWORD kWmv1 = 0x31564D57; // 'WMV1'
constexpr DWORD kWmv2 = 0x32564D57; // 'WMV2'
constexpr WORD kWma1 = 0x160;
constexpr WORD kWma2 = 0x161;

struct AudioFormat {
    WORD tag;
    DWORD bitrate;
    DWORD rate;
    WORD channels;
    WORD blockAlign;
};

struct VideoFormat {
    DWORD compression;
    DWORD bitrate;
    LONG width;
    LONG height;
    DWORD fps;
};

// Builds a finished audio stream from a table row; the caller owns it. The number must be 1 to 63,
// because a refusal by SetStreamNumber is not noticed here and would leave 0.
StreamConfig* AudioConfig(const AudioFormat& a, WORD number)
{
    auto* s = new StreamConfig(WMMEDIATYPE_Audio);
    MediaType m{WMMEDIATYPE_Audio, MediaSubtype(a.tag), TRUE, FALSE, a.blockAlign, WMFORMAT_WaveFormatEx, {}};
    m.format.resize(kWaveFormatExSize);
    // The wave format counts bytes per second, the table bits: 48000 becomes 6000. The writer
    // multiplies by 8 again to get its encoder bitrate.
    WriteWaveFormat({a.tag, a.channels, a.rate, a.bitrate / 8, a.blockAlign, 16, 0}, m.format.data());
    s->SetMedia(m);
    s->SetBitrate(a.bitrate);
    s->SetStreamNumber(number);
    return s;
}

// The video counterpart of AudioConfig, with the same rule for the number. Samples are marked as
// varying in size and dependent on each other, hence the sample size of 0.
StreamConfig* VideoConfig(const VideoFormat& v, WORD number)
{
    auto* s = new StreamConfig(WMMEDIATYPE_Video);
    MediaType m{WMMEDIATYPE_Video, MediaSubtype(v.compression), FALSE, TRUE, 0, WMFORMAT_VideoInfo, {}};
    m.format.resize(kVideoInfoHeaderSize);
    // Time per frame is in 100-nanosecond units and rounded down: 25 frames per second give
    // 400000, 15 give 666666. The rate must not be zero, as it is the divisor.
    WriteVideoInfo({v.width, v.height, v.bitrate, 0, 10000000LL / v.fps, 24, v.compression}, m.format.data());
    s->SetMedia(m);
    s->SetBitrate(v.bitrate);
    s->SetQuality(75);
    // Eight seconds in 100-nanosecond units.
    s->SetMaxKeyFrameSpacing(80000000);
    s->SetStreamNumber(number);
    return s;
}

struct SystemProfile {
    const wchar_t* name;
    const wchar_t* description;
    AudioFormat audio;
    std::vector<VideoFormat> videos;
};

// The profiles this runtime installs: one without video, one that offers
// two video bitrates, and single-rate ones of rising size.
const std::vector<SystemProfile>& SystemProfiles()
{
    // The position in this list is the profile's index and also part of its ID, so inserting or
    // reordering rows changes the IDs of the profiles behind them; new ones belong at the end. The
    // rate in a name is roughly audio plus video, as in 16000 + 40000 for 56 Kbps.
    static const std::vector<SystemProfile> profiles = {
        {L"Audio only (48 Kbps)", L"Stereo music for slow connections", {kWma2, 48000, 32000, 2, 1487}, {}},
        {L"Small video (56 Kbps)",
         L"176 x 144, 15 frames per second",
         {kWma2, 16000, 16000, 1, 743},
         {{kWmv2, 40000, 176, 144, 15}}},
        {L"Medium video (340 Kbps)",
         L"320 x 240, 25 frames per second",
         {kWma2, 32000, 22050, 2, 1487},
         {{kWmv2, 300000, 320, 240, 25}}},
        {L"Large video (1.1 Mbps)",
         L"640 x 480, 30 frames per second",
         {kWma2, 96000, 44100, 2, 4459},
         {{kWmv2, 1000000, 640, 480, 30}}},
        {L"Two-rate video (100 to 250 Kbps)",
         L"320 x 240 at two bitrates",
         {kWma2, 32000, 22050, 2, 1487},
         {{kWmv2, 100000, 320, 240, 15}, {kWmv2, 250000, 320, 240, 15}}},
    };
    return profiles;
}

// The index sits in the third field, which makes each ID distinct. The last four bytes, not given
// here, are zero.
GUID SystemProfileId(DWORD index) { return {0x4B4F5641, 0x0100, static_cast<WORD>(index), {0x50, 0x52, 0x4F, 0x46}}; }

// The installed codecs and their formats: each audio rate with a small and
// a large block alignment.
const std::vector<std::vector<AudioFormat>>& AudioCodecs()
{
    // The outer index is the codec, the inner one its format. Callers address formats by these
    // positions, so the order is part of what they see. The list is built once, on first use.
    static const std::vector<std::vector<AudioFormat>> codecs = [] {
        std::vector<AudioFormat> wma2;
        const AudioFormat rows[] = {{kWma2, 10000, 11025, 1, 0},  {kWma2, 16000, 16000, 1, 0},
                                    {kWma2, 32000, 22050, 2, 0},  {kWma2, 48000, 32000, 2, 0},
                                    {kWma2, 64000, 44100, 2, 0},  {kWma2, 96000, 44100, 2, 0},
                                    {kWma2, 128000, 44100, 2, 0}, {kWma2, 128000, 48000, 2, 0}};
        // The row is taken by value because its block alignment, zero in the table, is filled in
        // here and then changed again for the second entry.
        for (AudioFormat f : rows) {
            // A sixteenth of a second of data, rounded down, then four times that: 16000 bits per
            // second give 125 and 500, 10000 give 78 and 312. The eight rows become sixteen
            // formats, small before large.
            f.blockAlign = static_cast<WORD>(f.bitrate / 8 / 16);
            wma2.push_back(f);
            f.blockAlign = static_cast<WORD>(f.blockAlign * 4);
            wma2.push_back(f);
        }
        return std::vector<std::vector<AudioFormat>>{wma2, {{kWma1, 64000, 44100, 2, 2048}}};
    }();
    return codecs;
}

const std::vector<VideoFormat>& VideoCodecs()
{
    static const std::vector<VideoFormat> codecs = {{kWmv1, 300000, 320, 240, 30}, {kWmv2, 300000, 320, 240, 30}};
    return codecs;
}

// Two interfaces in one object, each with its own copy of the IUnknown methods. The three
// overrides below send both to ComObject, so that there is one reference count whichever interface
// is used.
class ProfileManager final : public ComObject<IWMProfileManager2>, public IWMCodecInfo {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override { return ComObject::QueryInterface(riid, object); }
    ULONG AddRef() override { return ComObject::AddRef(); }
    ULONG Release() override { return ComObject::Release(); }

    HRESULT CreateEmptyProfile(DWORD version, IWMProfile** profile) override
    {
        if (!profile)
            return E_POINTER;
        // The version is tested against this minimum and not stored in the profile.
        if (version < 0x40000)
            return E_INVALIDARG;
        *profile = new Profile({}, L"", L"");
        return S_OK;
    }
    HRESULT LoadProfileByID(REFGUID id, IWMProfile** profile) override
    {
        // Recomputes each ID from its index and compares. The null test for profile happens in
        // LoadSystemProfile, so an unknown ID gives E_INVALIDARG even with a null pointer.
        for (DWORD i = 0; i < SystemProfiles().size(); ++i)
            if (SystemProfileId(i) == id)
                return LoadSystemProfile(i, profile);
        return E_INVALIDARG;
    }
    HRESULT GetSystemProfileCount(DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<DWORD>(SystemProfiles().size());
        return S_OK;
    }
    HRESULT LoadSystemProfile(DWORD index, IWMProfile** profile) override
    {
        if (!profile)
            return E_POINTER;
        if (index >= SystemProfiles().size())
            return E_INVALIDARG;
        const SystemProfile& p = SystemProfiles()[index];
        auto* made = new Profile(SystemProfileId(index), p.name, p.description);
        // Audio is stream 1 and the videos follow from 2, so the two-rate profile has streams 1, 2
        // and 3. Add does not check for duplicates; this numbering keeps them distinct.
        made->Add(AudioConfig(p.audio, 1));
        for (std::size_t i = 0; i < p.videos.size(); ++i)
            made->Add(VideoConfig(p.videos[i], static_cast<WORD>(i + 2)));
        *profile = made;
        return S_OK;
    }
    HRESULT SetSystemProfileVersion(DWORD version) override
    {
        // Two versions are accepted, and the list of profiles is the same for both.
        return version == 0x70000 || version == 0x80000 ? S_OK : E_INVALIDARG;
    }

    HRESULT GetCodecInfoCount(REFGUID type, DWORD* count) override
    {
        if (!count)
            return E_POINTER;
        if (type == WMMEDIATYPE_Audio)
            *count = static_cast<DWORD>(AudioCodecs().size());
        else if (type == WMMEDIATYPE_Video)
            *count = static_cast<DWORD>(VideoCodecs().size());
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT GetCodecFormatCount(REFGUID type, DWORD codec, DWORD* count) override
    {
        DWORD codecs = 0;
        // Leaves the type test to GetCodecInfoCount, so an unsupported type gives the same error
        // from each of the codec calls. The codec index is then checked against the count just
        // fetched.
        HRESULT hr = GetCodecInfoCount(type, &codecs);
        if (FAILED(hr) || codec >= codecs)
            return FAILED(hr) ? hr : E_INVALIDARG;
        *count = type == WMMEDIATYPE_Audio ? static_cast<DWORD>(AudioCodecs()[codec].size()) : 1;
        return S_OK;
    }
    HRESULT GetCodecFormat(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** config) override
    {
        DWORD formats = 0;
        // Checks type and codec through the count call, so the table lookups below run with valid
        // indexes. Video codecs have one format each, which leaves 0 as the sole valid format and
        // is why it does not appear in the video lookup.
        HRESULT hr = GetCodecFormatCount(type, codec, &formats);
        if (FAILED(hr) || format >= formats || !config)
            return FAILED(hr) ? hr : E_INVALIDARG;
        *config = type == WMMEDIATYPE_Audio ? AudioConfig(AudioCodecs()[codec][format], 1)
                                            : VideoConfig(VideoCodecs()[codec], 2);
        return S_OK;
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        if (riid == IID_IUnknown || riid == IID_IWMProfileManager || riid == IID_IWMProfileManager2)
            return static_cast<IWMProfileManager2*>(this);
        if (riid == IID_IWMCodecInfo)
            return static_cast<IWMCodecInfo*>(this);
        return nullptr;
    }
};

} // namespace

} // namespace wmvcore

HRESULT WMCreateProfileManager(IWMProfileManager** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = new wmvcore::ProfileManager;
    return S_OK;
}
