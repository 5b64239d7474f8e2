// wmvcore: our layer in place of the Windows Media Format runtime that the
// Windows Media export calls: the profile manager with its system profiles
// and installed codec formats, profiles and their streams, the writer that
// encodes ASF files (WMV1/WMV2 video, WMA1/WMA2 audio, over FFmpeg), the
// indexer and the metadata editor.
//
// Objects are reference counted (platform/com.h); a second interface of an
// object is reached through QueryInterface. Texts are wide; a media type's
// format block follows the WM_MEDIA_TYPE in the caller's buffer.
#pragma once

#include "platform/com.h"

#include <cstdint>

using QWORD = std::uint64_t;

struct WM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    ULONG cbFormat;
    BYTE* pbFormat;
};

// Format blocks as the file formats keep them (packed, little-endian): a
// WAVEFORMATEX of 18 bytes and its extra bytes; a VIDEOINFOHEADER of 88.
constexpr ULONG kWaveFormatExSize = 18;
constexpr ULONG kVideoInfoHeaderSize = 88;

enum WMT_ATTR_DATATYPE {
    WMT_TYPE_DWORD = 0,
    WMT_TYPE_STRING = 1,
    WMT_TYPE_BINARY = 2,
    WMT_TYPE_BOOL = 3,
    WMT_TYPE_QWORD = 4
};
enum WMT_STATUS { WMT_ERROR = 0, WMT_OPENED = 1, WMT_STARTED = 5, WMT_STOPPED = 6, WMT_CLOSED = 13 };

// Result codes: the two missing-codec codes the export names, and this
// layer's own for the rest.
constexpr HRESULT NS_E_NO_AUDIO_CODEC = static_cast<HRESULT>(0xC00D0BC2u);
constexpr HRESULT NS_E_NO_VIDEO_CODEC = static_cast<HRESULT>(0xC00D0BC4u);
constexpr HRESULT WMV_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D4B01u); // wrong state or argument
constexpr HRESULT WMV_E_FILE_OPEN = static_cast<HRESULT>(0xC00D4B02u);       // a file could not be opened or read
constexpr HRESULT WMV_E_FILE_WRITE = static_cast<HRESULT>(0xC00D4B03u);      // a file could not be written
constexpr HRESULT WMV_E_DISK_FULL = static_cast<HRESULT>(0xC00D4B04u);
constexpr HRESULT WMV_E_NOT_FOUND = static_cast<HRESULT>(0xC00D4B05u); // no such attribute

// This layer's own identifiers: a number in a pattern of ours, the number
// again in the last byte.
constexpr GUID OwnId(BYTE n)
{
    return {0x4B4F5641, n, 0x5754, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, n}};
}

// Media and format types (the identifiers of this layer's own choosing,
// except those the export relies on by value).
inline constexpr GUID WMMEDIATYPE_Video = OwnId(0x01);
inline constexpr GUID WMMEDIATYPE_Audio = OwnId(0x02);
inline constexpr GUID WMMEDIATYPE_Script = OwnId(0x03);
inline constexpr GUID WMFORMAT_VideoInfo = OwnId(0x04);
inline constexpr GUID WMFORMAT_WaveFormatEx = OwnId(0x05);
inline constexpr GUID WMFORMAT_Script = OwnId(0x06);
inline constexpr GUID WMSCRIPTTYPE_TwoStrings = OwnId(0x07);
// Subtypes: a FourCC or WAVE format tag in the first field of this pattern.
constexpr GUID MediaSubtype(DWORD code)
{
    return {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
inline constexpr GUID WMMEDIASUBTYPE_YUY2 = MediaSubtype(0x32595559);
inline constexpr GUID WMMEDIASUBTYPE_RGB32 = OwnId(0x08);
inline constexpr GUID WMMEDIASUBTYPE_RGB24 = OwnId(0x09);
inline constexpr GUID WMMEDIASUBTYPE_RGB555 = OwnId(0x0A);
inline constexpr GUID WMMEDIASUBTYPE_RGB8 = OwnId(0x0B);
inline constexpr GUID WMMEDIASUBTYPE_PCM = MediaSubtype(1);
inline constexpr GUID CLSID_WMMUTEX_Bitrate = {0xD6E22A01,
                                               0x35DA,
                                               0x11D1,
                                               {0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE}};

// Interface identifiers.
inline constexpr IID IID_IWMProfileManager = OwnId(0x0C);
inline constexpr IID IID_IWMProfileManager2 = OwnId(0x0D);
inline constexpr IID IID_IWMCodecInfo = {0xA970F41E, 0x34DE, 0x4A98, {0xB3, 0xBA, 0xE4, 0xB3, 0xCA, 0x75, 0x28, 0xF0}};
inline constexpr IID IID_IWMProfile = OwnId(0x0E);
inline constexpr IID IID_IWMProfile2 = OwnId(0x0F);
inline constexpr IID IID_IWMStreamConfig = OwnId(0x10);
inline constexpr IID IID_IWMMediaProps = {0x96406BCE, 0x2B2B, 0x11D3, {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
inline constexpr IID IID_IWMVideoMediaProps = {0x96406BCF,
                                               0x2B2B,
                                               0x11D3,
                                               {0xB3, 0x6B, 0x00, 0xC0, 0x4F, 0x61, 0x08, 0xFF}};
inline constexpr IID IID_IWMMutualExclusion = OwnId(0x11);
inline constexpr IID IID_IWMInputMediaProps = OwnId(0x12);
inline constexpr IID IID_IWMWriter = OwnId(0x13);
inline constexpr IID IID_IWMWriterAdvanced = OwnId(0x14);
inline constexpr IID IID_INSSBuffer = OwnId(0x15);
inline constexpr IID IID_IWMStatusCallback = OwnId(0x16);
inline constexpr IID IID_IWMIndexer = OwnId(0x17);
inline constexpr IID IID_IWMMetadataEditor = OwnId(0x18);
inline constexpr IID IID_IWMHeaderInfo = OwnId(0x19);

// GetMediaType copies the type with its format block behind it into type:
// with type null, *size gets the bytes needed; too small a *size is
// E_INVALIDARG.
struct IWMMediaProps : IUnknown {
    virtual HRESULT GetType(GUID* type) = 0;
    virtual HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) = 0;
    virtual HRESULT SetMediaType(const WM_MEDIA_TYPE* type) = 0;

protected:
    ~IWMMediaProps() = default;
};

struct IWMStreamConfig : IWMMediaProps {
    virtual HRESULT GetStreamType(GUID* type) = 0;
    virtual HRESULT GetStreamNumber(WORD* number) = 0;
    virtual HRESULT SetStreamNumber(WORD number) = 0;
    virtual HRESULT SetStreamName(const wchar_t* name) = 0;
    virtual HRESULT SetConnectionName(const wchar_t* name) = 0;
    virtual HRESULT GetBitrate(DWORD* bitrate) = 0;
    virtual HRESULT SetBitrate(DWORD bitrate) = 0;

protected:
    ~IWMStreamConfig() = default;
};

// Video streams only.
struct IWMVideoMediaProps : IWMStreamConfig {
    virtual HRESULT SetQuality(DWORD quality) = 0;
    virtual HRESULT SetMaxKeyFrameSpacing(LONGLONG spacing) = 0; // 100-ns units
    virtual HRESULT GetQuality(DWORD* quality) = 0;
    virtual HRESULT GetMaxKeyFrameSpacing(LONGLONG* spacing) = 0;

protected:
    ~IWMVideoMediaProps() = default;
};

struct IWMMutualExclusion : IUnknown {
    virtual HRESULT SetType(REFGUID type) = 0;
    virtual HRESULT AddStream(WORD number) = 0;
    virtual HRESULT GetStreams(WORD* numbers, WORD* count) = 0;

protected:
    ~IWMMutualExclusion() = default;
};

struct IWMProfile : IUnknown {
    virtual HRESULT GetName(wchar_t* name, DWORD* length) = 0; // length in characters with the NUL
    virtual HRESULT GetDescription(wchar_t* text, DWORD* length) = 0;
    virtual HRESULT SetName(const wchar_t* name) = 0;
    virtual HRESULT GetStreamCount(DWORD* count) = 0;
    virtual HRESULT GetStream(DWORD index, IWMStreamConfig** stream) = 0;
    virtual HRESULT CreateNewStream(REFGUID type, IWMStreamConfig** stream) = 0;
    virtual HRESULT AddStream(IWMStreamConfig* stream) = 0;
    virtual HRESULT CreateNewMutualExclusion(IWMMutualExclusion** exclusion) = 0;
    virtual HRESULT AddMutualExclusion(IWMMutualExclusion* exclusion) = 0;
    virtual HRESULT GetMutualExclusionCount(DWORD* count) = 0;
    virtual HRESULT GetMutualExclusion(DWORD index, IWMMutualExclusion** exclusion) = 0;

protected:
    ~IWMProfile() = default;
};

struct IWMProfile2 : IWMProfile {
    virtual HRESULT GetProfileID(GUID* id) = 0;

protected:
    ~IWMProfile2() = default;
};

struct IWMProfileManager : IUnknown {
    virtual HRESULT CreateEmptyProfile(DWORD version, IWMProfile** profile) = 0;
    virtual HRESULT LoadProfileByID(REFGUID id, IWMProfile** profile) = 0;
    virtual HRESULT GetSystemProfileCount(DWORD* count) = 0;
    virtual HRESULT LoadSystemProfile(DWORD index, IWMProfile** profile) = 0;

protected:
    ~IWMProfileManager() = default;
};

struct IWMProfileManager2 : IWMProfileManager {
    virtual HRESULT SetSystemProfileVersion(DWORD version) = 0;

protected:
    ~IWMProfileManager2() = default;
};

// The installed codecs' formats, by major type (audio or video).
struct IWMCodecInfo : IUnknown {
    virtual HRESULT GetCodecInfoCount(REFGUID type, DWORD* count) = 0;
    virtual HRESULT GetCodecFormatCount(REFGUID type, DWORD codec, DWORD* count) = 0;
    virtual HRESULT GetCodecFormat(REFGUID type, DWORD codec, DWORD format, IWMStreamConfig** config) = 0;

protected:
    ~IWMCodecInfo() = default;
};

struct INSSBuffer : IUnknown {
    virtual HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
    virtual HRESULT SetLength(DWORD length) = 0;
    virtual HRESULT GetMaxLength(DWORD* length) = 0;

protected:
    ~INSSBuffer() = default;
};

struct IWMInputMediaProps : IWMMediaProps {
protected:
    ~IWMInputMediaProps() = default;
};

struct IWMWriter : IUnknown {
    virtual HRESULT SetProfile(IWMProfile* profile) = 0;
    virtual HRESULT SetOutputFilename(const wchar_t* name) = 0;
    virtual HRESULT GetInputCount(DWORD* count) = 0;
    virtual HRESULT GetInputProps(DWORD input, IWMInputMediaProps** props) = 0;
    virtual HRESULT SetInputProps(DWORD input, IWMInputMediaProps* props) = 0;
    virtual HRESULT BeginWriting() = 0;
    virtual HRESULT EndWriting() = 0;
    virtual HRESULT AllocateSample(DWORD size, INSSBuffer** sample) = 0;
    virtual HRESULT WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) = 0;

protected:
    ~IWMWriter() = default;
};

struct IWMWriterAdvanced : IWMWriter {
    virtual HRESULT SetLiveSource(BOOL live) = 0;

protected:
    ~IWMWriterAdvanced() = default;
};

struct IWMStatusCallback : IUnknown {
    virtual HRESULT OnStatus(WMT_STATUS status, HRESULT result, WMT_ATTR_DATATYPE type, BYTE* value, void* context) = 0;

protected:
    ~IWMStatusCallback() = default;
};

struct IWMIndexer : IUnknown {
    // Indexes the file on a thread of its own and reports WMT_CLOSED to the
    // callback when done (with the result); fails at once for a file that
    // cannot be read.
    virtual HRESULT StartIndexing(const wchar_t* file, IWMStatusCallback* callback, void* context) = 0;

protected:
    ~IWMIndexer() = default;
};

struct IWMMetadataEditor : IUnknown {
    virtual HRESULT Open(const wchar_t* file) = 0;
    virtual HRESULT Close() = 0;
    // Writes the changed attributes into the file.
    virtual HRESULT Flush() = 0;

protected:
    ~IWMMetadataEditor() = default;
};

// Attributes by name: "Title", "Author", "Description", "Copyright",
// "Rating" (strings), "Bitrate" (DWORD), "Duration" (QWORD, 100-ns units).
// Strings are wide with their NUL, length in bytes.
struct IWMHeaderInfo : IWMMetadataEditor {
    virtual HRESULT SetAttribute(WORD stream, const wchar_t* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                 WORD length) = 0;
    virtual HRESULT GetAttributeByName(WORD* stream, const wchar_t* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                       WORD* length) = 0;

protected:
    ~IWMHeaderInfo() = default;
};

HRESULT WMCreateProfileManager(IWMProfileManager** manager);
HRESULT WMCreateWriter(IUnknown* reserved, IWMWriter** writer);
HRESULT WMCreateIndexer(IWMIndexer** indexer);
HRESULT WMCreateEditor(IWMMetadataEditor** editor);

namespace wmvcore {

// Little-endian field writers and readers for format blocks.
void Put16(BYTE* p, WORD v);
void Put32(BYTE* p, DWORD v);
void Put64(BYTE* p, QWORD v);
WORD Get16(const BYTE* p);
DWORD Get32(const BYTE* p);
QWORD Get64(const BYTE* p);

// A WAVEFORMATEX block of 18 bytes (plus extra bytes, zero).
struct WaveFormat {
    WORD tag = 1;
    WORD channels = 2;
    DWORD samplesPerSec = 48000;
    DWORD avgBytesPerSec = 192000;
    WORD blockAlign = 4;
    WORD bitsPerSample = 16;
    WORD extraSize = 0;
};
void WriteWaveFormat(const WaveFormat& format, BYTE* block);
WaveFormat ReadWaveFormat(const BYTE* block);

// The VIDEOINFOHEADER fields the callers set.
struct VideoInfo {
    LONG width = 320;
    LONG height = 240;
    DWORD bitrate = 0;
    DWORD bitErrorRate = 0;
    LONGLONG avgTimePerFrame = 333333;
    WORD bitCount = 24;
    DWORD compression = 0;
};
void WriteVideoInfo(const VideoInfo& info, BYTE* block);
VideoInfo ReadVideoInfo(const BYTE* block);

} // namespace wmvcore
