// AviReader: walks an AVI file's RIFF structure once at open and builds the
// frame tables of its streams, from the legacy index or the OpenDML indexes,
// also across AVIX continuation chunks; resolves reference AVIs, whose video
// chunks are reference records pointing into data files (numbered capture
// data files or other AVIs); then reads any video frame with one seek and
// one read. The file is outside data: every count, size, name and path in it
// is bounded by what holds it, and only regular files are opened.
#pragma once

#include "aviio/nbfile.h"

#include <memory>
#include <string>
#include <vector>

// The fields of the headers that the reader and its hooks look at, decoded
// from the file's little-endian bytes.
struct AviMainHeader {
    DWORD flags = 0;
    DWORD streams = 0;
    DWORD width = 0;
    DWORD height = 0;
};

struct AviStreamHeader {
    DWORD type = 0;    // vids, auds, iavs ...
    DWORD handler = 0; // the codec FourCC, or 0
    DWORD scale = 0;
    DWORD rate = 0;
    DWORD length = 0;
};

struct AviVideoFormat {
    LONG width = 0;
    LONG height = 0;
    WORD planes = 0;
    WORD bitCount = 0;
    DWORD compression = 0;
};

struct AviAudioFormat {
    WORD formatTag = 0;
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    WORD bitsPerSample = 0;
};

// Chunk sizes from 1 to this mark a reference record in a reference AVI.
constexpr DWORD kAviMaxReferenceRecord = 276;
// Room for a data file's name, terminator included.
constexpr DWORD kAviMaxDataFileName = 260;
// The main header's flag of a capture whose data files hold consecutive frames.
constexpr DWORD kAviConsecutiveData = 0x10000;

enum AviStreamKind { kAviVideo = 0, kAviAudio = 1, kAviInterleaved = 2 };

struct AviStream {
    int kind = kAviVideo;
    AviStreamHeader header;
    BOOL hasFormat = FALSE;
    AviVideoFormat video;
    AviAudioFormat audio;
    int formatCode = 0; // by the frame size: 2, 3, 4, 8, 9 or 0
    BOOL fromOpenDml = FALSE;
    std::vector<ULONGLONG> offsets; // of each chunk's 8-byte header
    std::vector<NbFile*> files;     // where each frame lies; null until resolved
    std::vector<DWORD> audioSizes;
    std::vector<ULONGLONG> audioPositions;
    std::vector<std::unique_ptr<NbFile>> dataFiles;
};

class AviReader;

// The five checks an open asks; FALSE from any makes the open fail. The
// defaults accept the DV AVI files the system writes and plays.
class AviHooks {
public:
    virtual ~AviHooks() = default;
    virtual BOOL MainHeader(const AviMainHeader& header) const;
    virtual BOOL StreamHeader(const AviStreamHeader& header) const;
    virtual BOOL VideoFormat(const AviVideoFormat& format) const;
    virtual BOOL AudioFormat(const AviAudioFormat& format) const;
    virtual BOOL Final(const AviReader& reader) const;
};

// The default checks' answers, for hooks that change only some of them.
BOOL IsDvHandler(DWORD handler);
BOOL IsDvCompression(DWORD compression);
// The video stream's table is whole, its frames all lie somewhere, and its
// rate is 29.97 for a 480-line format code or 25 for a 576-line one.
BOOL IsCompleteDvVideo(const AviReader& reader);

class AviReader {
public:
    // hooks: borrowed, outliving the reader; null takes the defaults.
    explicit AviReader(const AviHooks* hooks = nullptr);
    ~AviReader();
    AviReader(const AviReader&) = delete;
    AviReader& operator=(const AviReader&) = delete;

    // options bit 0 must be set. FALSE (and everything closed) when the
    // file cannot be read as an AVI or a hook refuses it.
    BOOL Open(const std::string& name, DWORD options);
    // Entries of the video stream's table (of the interleaved DV stream
    // without one); 0 with neither.
    LONG GetFrameCount() const;
    // size bytes of frame n into buffer; 0 without a video stream, for a
    // frame outside the table or size 0. With buffer null, the size in the
    // frame's chunk header, or -1.
    LONG ReadVideoFrame(LONG n, DWORD size, void* buffer);
    DWORD GetAudioRate() const;
    BOOL Suspend();
    BOOL Resume();
    void Close();

    const std::string& GetFileName() const { return name_; }
    DWORD GetVideoFourCC() const { return videoFourCC_; }
    BOOL IsReference() const { return reference_; }
    BOOL HasReferenceList() const { return referenceList_; }
    BOOL IsSuspended() const { return suspended_; }
    const AviMainHeader& GetMainHeader() const { return mainHeader_; }
    const AviStream* VideoStream() const { return video_; }
    const AviStream* AudioStream() const { return audio_; }

    // The shared reader's users (the open-file table counts them here).
    LONG refCount = 0;

private:
    BOOL Parse();
    BOOL Walk(LONGLONG end, int depth);
    BOOL ReadList(LONGLONG chunkEnd, int depth);
    BOOL ReadStreamHeader(DWORD size);
    BOOL ReadStreamFormat(DWORD size);
    BOOL ReadLegacyIndex(DWORD size);
    BOOL ReadOpenDmlIndex(DWORD size);
    BOOL ReadStandardIndex(AviStream& stream, ULONGLONG offset, DWORD size);
    BOOL ReadReferenceList(LONGLONG chunkEnd);
    BOOL ResolveReferences();
    AviStream* StreamOfChunk(DWORD chunkId);
    void Append(AviStream& stream, ULONGLONG offset, DWORD size);
    NbFile* DataFile(AviStream& stream, const std::string& name);
    BOOL ReadExact(void* buffer, DWORD count);
    AviStream* FirstOf(int kind) const;
    const AviStream* FrameStream() const { return video_ ? video_ : interleaved_; }

    AviHooks defaultHooks_;
    const AviHooks* hooks_;
    DWORD options_ = 0;
    std::unique_ptr<NbFile> main_;
    std::string name_;
    DWORD videoFourCC_ = 0;
    BOOL reference_ = FALSE;
    BOOL referenceList_ = FALSE;
    BOOL suspended_ = FALSE;
    LONGLONG moviOffset_ = 0;
    LONGLONG savedPosition_ = 0;
    LONGLONG indexBytesLeft_ = 0; // what standard indexes may still read
    std::vector<std::unique_ptr<AviStream>> streams_;
    AviMainHeader mainHeader_;
    BOOL hasMainHeader_ = FALSE;
    AviStream* current_ = nullptr;    // the stream the next strf describes
    std::size_t referenceCursor_ = 0; // the next frame a reference list fills
    AviStream* video_ = nullptr;
    AviStream* audio_ = nullptr;
    AviStream* interleaved_ = nullptr;
};
