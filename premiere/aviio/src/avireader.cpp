/*
 * Turns a RIFF file into per-stream tables of chunk offsets, then serves frames from those tables
 * without parsing again. Open calls Parse, which sends the RIFF chunks through Walk; Walk hands
 * known chunks to the Read methods and recurses through ReadList. Stream headers must precede the
 * formats and indexes that refer to them, because chunk ids name streams by their position in
 * streams_. Both index kinds end in Append, which leaves a null file for a frame held as a
 * reference record. A reference list or ResolveReferences fills those in.
 */
#include "aviio/avireader.h"

#include "media/riff.h"

#include <algorithm>
#include <cstring>

namespace {

// LIST chunks nest this deep at most (an AVI needs three: hdrl, strl, odml).
constexpr int kMaxListDepth = 8;
// Streams and data files one file may bring.
constexpr std::size_t kMaxStreams = 16;
constexpr std::size_t kMaxDataFiles = 1000;
// Header chunks are small; a larger one is not an AVI header.
constexpr DWORD kMaxHeaderChunk = 65536;
constexpr DWORD kIdx1Entry = 16;
constexpr DWORD kSuperIndexHeader = 24;
constexpr DWORD kStandardIndexHeader = 32; // chunk header included
constexpr DWORD kReferenceNameAt = 16;
// The 8-byte chunk header plus 120000 bytes of frame data; the next constant is 8 + 144000.
constexpr DWORD kNtscDataChunk = 120008;
constexpr DWORD kPalDataChunk = 144008;

// The match is case-sensitive, so callers list both spellings where both are accepted. A code
// needs four characters, since code[0] to code[3] are read.
bool IsAny(DWORD value, std::initializer_list<const char*> codes)
{
    for (const char* code : codes)
        if (value == MakeFourCC(code[0], code[1], code[2], code[3]))
            return true;
    return false;
}

// Gives 0 for an unlisted size. 720 x 486 has a code here but is absent from IsDvFrameSize, so the
// default VideoFormat check refuses it.
int FormatCode(LONG width, LONG height)
{
    struct Size {
        LONG w, h;
        int code;
    };
    static constexpr Size kCodes[] = {{720, 480, 2}, {856, 480, 3}, {720, 486, 4}, {720, 576, 8}, {1024, 576, 9}};
    for (const Size& s : kCodes)
        if (s.w == width && s.h == height)
            return s.code;
    return 0;
}

bool IsDvFrameSize(DWORD width, DWORD height)
{
    return (width == 720 && (height == 480 || height == 576)) || (width == 856 && height == 480) ||
           (width == 1024 && height == 576);
}

// A zero-terminated, non-empty name inside a field of the file.
bool NameIn(const BYTE* field, DWORD size, std::string& name)
{
    // The terminator must lie within the field; without one the name is refused rather than read
    // on into the bytes behind it.
    const void* end = std::memchr(field, 0, size);
    if (!end || end == field)
        return false;
    name.assign(reinterpret_cast<const char*>(field), static_cast<const BYTE*>(end) - field);
    return true;
}

} // namespace

BOOL IsDvHandler(DWORD handler) { return handler == 0 || IsAny(handler, {"tdvc", "TDVC", "DVSD", "dvsd", "dsvd"}); }

BOOL IsDvCompression(DWORD compression) { return IsAny(compression, {"TDVC", "DVSD", "tdvc", "dvsd"}); }

BOOL IsCompleteDvVideo(const AviReader& reader)
{
    const AviStream* video = reader.VideoStream();
    // The table must have exactly as many entries as the stream header declares, so a missing or
    // short index fails here.
    if (!video || !video->hasFormat || video->offsets.size() != video->header.length)
        return FALSE;
    if (reader.IsReference() && std::find(video->files.begin(), video->files.end(), nullptr) != video->files.end())
        return FALSE;
    const ULONGLONG scale = video->header.scale;
    const ULONGLONG rate = video->header.rate;
    switch (video->formatCode) {
    case 2:
    // Rounds scale * 29.97 to the nearest whole rate: scale 1001 gives (2999997 + 50) / 100 =
    // 30000, and scale 100 gives 2997. The 64-bit operands keep the product from overflowing.
    case 3: return rate == (scale * 2997 + 50) / 100;
    case 8:
    case 9: return scale * 25 == rate;
    default: return FALSE;
    }
}

BOOL AviHooks::MainHeader(const AviMainHeader& h) const
{
    // A main header with no size at all passes; the stream's own format is still checked in
    // VideoFormat.
    return h.streams <= 2 && ((h.width == 0 && h.height == 0) || IsDvFrameSize(h.width, h.height));
}

BOOL AviHooks::StreamHeader(const AviStreamHeader& h) const
{
    if (h.type == MakeFourCC("vids"))
        return IsDvHandler(h.handler);
    // The rate must divide evenly: rate 192000 with scale 4 is 48000 and passes. The zero test on
    // scale comes first because the divisions follow it.
    if (h.type == MakeFourCC("auds"))
        return h.handler == 0 && h.scale != 0 &&
               (h.rate / h.scale == 48000 || h.rate / h.scale == 44100 || h.rate / h.scale == 32000) &&
               h.rate % h.scale == 0;
    if (h.type == MakeFourCC("iavs"))
        return h.handler == 0 || IsAny(h.handler, {"DVSD", "dvsd", "dsvd"});
    // Other types pass this check, but ReadStreamHeader still refuses them because it has no kind
    // for them.
    return TRUE;
}

BOOL AviHooks::VideoFormat(const AviVideoFormat& f) const
{
    // The signs are tested before the casts, so a negative height, which marks a top-down bitmap,
    // is refused.
    return f.planes == 1 && f.bitCount == 24 && IsDvCompression(f.compression) && f.width > 0 && f.height > 0 &&
           IsDvFrameSize(static_cast<DWORD>(f.width), static_cast<DWORD>(f.height));
}

BOOL AviHooks::AudioFormat(const AviAudioFormat& f) const
{
    return f.channels == 2 && f.bitsPerSample == 16 &&
           (f.samplesPerSec == 32000 || f.samplesPerSec == 44100 || f.samplesPerSec == 48000);
}

BOOL AviHooks::Final(const AviReader& reader) const { return !reader.VideoStream() || IsCompleteDvVideo(reader); }

// hooks_ may point into this object, which is one reason the reader must not be copied: a copy
// would keep using the source's defaultHooks_.
AviReader::AviReader(const AviHooks* hooks) : hooks_(hooks ? hooks : &defaultHooks_) {}

AviReader::~AviReader() { Close(); }

BOOL AviReader::Open(const std::string& name, DWORD options)
{
    // Drops the tables of an earlier file first; Parse appends to streams_ and would otherwise mix
    // the two.
    Close();
    name_ = name;
    options_ = options;
    main_ = std::make_unique<NbFile>();
    if (!(options & 1))
        return FALSE;
    if (!main_->Open(name) || !Parse()) {
        Close();
        return FALSE;
    }
    return TRUE;
}

// A short read counts as failure, so a truncated file stops the parse instead of leaving stale
// bytes to be decoded.
BOOL AviReader::ReadExact(void* buffer, DWORD count) { return main_->Read(buffer, count) == count; }

BOOL AviReader::Parse()
{
    const LONGLONG size = main_->Size();
    // The budget for ReadStandardIndex starts at the file's size and is shared by all streams.
    indexBytesLeft_ = size;
    if (main_->Seek(0, 0) != 0)
        return FALSE;
    BOOL anyRiff = FALSE;
    while (main_->Tell() < size) {
        BYTE head[12];
        // Bytes after the last RIFF chunk that do not start another one are tolerated; at the
        // start of the file they mean it is not an AVI.
        if (!ReadExact(head, 8) || GetDword(head) != MakeFourCC("RIFF")) {
            if (!anyRiff)
                return FALSE;
            break;
        }
        const LONGLONG end = main_->Tell() + GetDword(head + 4);
        if (GetDword(head + 4) < 4 || end > size || !ReadExact(head + 8, 4) ||
            !IsAny(GetDword(head + 8), {"AVI ", "AVIX", "WAVE"}) || !Walk(end, 0))
            return FALSE;
        anyRiff = TRUE;
        // Chunks are padded to even length, but the last pad byte may be absent, hence the limit
        // at the file's size.
        if (main_->Tell() < size && main_->Seek(std::min(end + (end & 1), size), 0) < 0)
            return FALSE;
    }
    if (!anyRiff)
        return FALSE;
    // Set after the whole walk, since continuation chunks are part of it. ResolveReferences and
    // the Final hook both depend on these pointers.
    video_ = FirstOf(kAviVideo);
    audio_ = FirstOf(kAviAudio);
    interleaved_ = FirstOf(kAviInterleaved);
    // Records are followed when no reference list has placed the frames. On that path the result
    // of resolving them is the result of the open, and Final is asked on the other.
    if (reference_ && !referenceList_)
        return ResolveReferences();
    return hooks_->Final(*this);
}

// Handles the chunks from the current position up to end. Handlers may stop anywhere inside their
// chunk, because the position is set to the next chunk after each of them.
BOOL AviReader::Walk(LONGLONG end, int depth)
{
    while (main_->Tell() < end) {
        BYTE head[8];
        if (!ReadExact(head, 8))
            return FALSE;
        const DWORD id = GetDword(head);
        const DWORD size = GetDword(head + 4);
        const LONGLONG start = main_->Tell();
        const LONGLONG chunkEnd = start + size;
        // A chunk may not reach past its parent, so nested lists and the reads bounded by chunkEnd
        // stay inside the enclosing chunk.
        if (chunkEnd > end)
            return FALSE;
        BOOL ok = TRUE;
        if (id == MakeFourCC("LIST"))
            ok = ReadList(chunkEnd, depth);
        else if (id == MakeFourCC("avih")) {
            BYTE h[40];
            ok = size >= sizeof h && ReadExact(h, sizeof h);
            if (ok) {
                mainHeader_ = {GetDword(h + 12), GetDword(h + 24), GetDword(h + 32), GetDword(h + 36)};
                hasMainHeader_ = TRUE;
                ok = hooks_->MainHeader(mainHeader_);
            }
        } else if (id == MakeFourCC("strh"))
            ok = ReadStreamHeader(size);
        else if (id == MakeFourCC("strf"))
            ok = ReadStreamFormat(size);
        else if (id == MakeFourCC("indx"))
            ok = ReadOpenDmlIndex(size);
        else if (id == MakeFourCC("idx1"))
            ok = ReadLegacyIndex(size);
        else if (id == MakeFourCC("JUNK") && reference_ && size > 3)
            ok = ReadReferenceList(chunkEnd);
        if (!ok)
            return FALSE;
        // An odd size is followed by a pad byte: a chunk of 5 bytes starting at 100 puts the next
        // header at 106, unless the parent ends at 105.
        const LONGLONG next = std::min(chunkEnd + (size & 1), end);
        if (main_->Tell() != next && main_->Seek(next, 0) < 0)
            return FALSE;
    }
    return TRUE;
}

BOOL AviReader::ReadList(LONGLONG chunkEnd, int depth)
{
    BYTE type[4];
    if (chunkEnd - main_->Tell() < 4 || !ReadExact(type, 4))
        return FALSE;
    const DWORD listType = GetDword(type);
    if (listType == MakeFourCC("movi")) {
        // The position of the word "movi" itself, from which relative legacy index offsets count.
        // The contents are not walked; Walk seeks past them and the indexes supply the frames.
        moviOffset_ = main_->Tell() - 4;
        return TRUE;
    }
    if (!IsAny(listType, {"INFO", "odml", "hdrl", "strl", "uvio", "Cdat", "Tdat"}))
        return TRUE;
    // Bounds the recursion for lists within lists. A list of these types met at depth 7 fails the
    // open; unlisted types are skipped at any depth.
    return depth + 1 < kMaxListDepth && Walk(chunkEnd, depth + 1);
}

BOOL AviReader::ReadStreamHeader(DWORD size)
{
    BYTE h[36];
    // The scale, rate and length lie at bytes 20, 24 and 32, so 36 bytes are enough and a longer
    // header's tail is left to Walk.
    if (size < sizeof h || size > kMaxHeaderChunk || streams_.size() >= kMaxStreams || !ReadExact(h, sizeof h))
        return FALSE;
    AviStreamHeader header{GetDword(h), GetDword(h + 4), GetDword(h + 20), GetDword(h + 24), GetDword(h + 32)};
    if (!hooks_->StreamHeader(header))
        return FALSE;
    // An unknown type fails instead of being skipped, since a stream left out would shift the
    // numbers by which chunk ids find the later ones.
    int kind;
    if (header.type == MakeFourCC("vids"))
        kind = kAviVideo;
    else if (header.type == MakeFourCC("auds"))
        kind = kAviAudio;
    else if (header.type == MakeFourCC("iavs"))
        kind = kAviInterleaved;
    else
        return FALSE;
    auto stream = std::make_unique<AviStream>();
    stream->kind = kind;
    stream->header = header;
    // The pointer stays valid while streams_ grows, because the vector holds unique_ptrs and the
    // stream itself does not move.
    current_ = stream.get();
    streams_.push_back(std::move(stream));
    return TRUE;
}

BOOL AviReader::ReadStreamFormat(DWORD size)
{
    // A format with no stream header before it describes nothing and is ignored.
    if (!current_)
        return TRUE;
    BYTE f[40];
    switch (current_->kind) {
    case kAviVideo:
        if (size < 40 || !ReadExact(f, 40))
            return FALSE;
        current_->video = {static_cast<LONG>(GetDword(f + 4)), static_cast<LONG>(GetDword(f + 8)), GetWord(f + 12),
                           GetWord(f + 14), GetDword(f + 16)};
        // Append uses this code to recognise reference records, so the format has to be read
        // before the stream's index.
        videoFourCC_ = current_->video.compression;
        if (!hooks_->VideoFormat(current_->video))
            return FALSE;
        current_->formatCode = FormatCode(current_->video.width, current_->video.height);
        break;
    case kAviAudio:
        // The 14-byte form has no sample width; it is stored as 0, which the default AudioFormat
        // check refuses.
        if (size < 14 || !ReadExact(f, std::min<DWORD>(size, 16)))
            return FALSE;
        current_->audio = {GetWord(f), GetWord(f + 2), GetDword(f + 4),
                           static_cast<WORD>(size >= 16 ? GetWord(f + 14) : 0)};
        if (!hooks_->AudioFormat(current_->audio))
            return FALSE;
        break;
    default:
        if (size < 32)
            return FALSE;
        break;
    }
    current_->hasFormat = TRUE;
    return TRUE;
}

// Maps a chunk id to its stream: "01wb" gives number 1, and stream 1 must then be audio because of
// the 'w'. Null for a number without a stream or a letter of another kind; the fourth character is
// not looked at.
AviStream* AviReader::StreamOfChunk(DWORD chunkId)
{
    const auto c = [&](int i) { return static_cast<char>((chunkId >> (8 * i)) & 0xFF); };
    if (c(0) < '0' || c(0) > '9' || c(1) < '0' || c(1) > '9')
        return nullptr;
    const std::size_t n = static_cast<std::size_t>((c(0) - '0') * 10 + (c(1) - '0'));
    if (n >= streams_.size())
        return nullptr;
    AviStream* stream = streams_[n].get();
    // Indexed by AviStreamKind, so the order must match that enum.
    static constexpr char kKindChar[] = {'d', 'w', '_'};
    return c(2) == kKindChar[stream->kind] ? stream : nullptr;
}

// Adds one index entry to the stream's tables. For video and interleaved streams offsets and files
// must grow together, as ReadVideoFrame uses one frame number for both. Bit 31 of size is a flag
// and not part of the length.
void AviReader::Append(AviStream& stream, ULONGLONG offset, DWORD size)
{
    const bool repeat = (size & 0x7FFFFFFF) == 0;
    switch (stream.kind) {
    case kAviVideo: {
        // An empty chunk stands for a repeated frame and takes the previous entry, including a
        // null file still to be resolved. As the first entry it has nothing to repeat and keeps
        // its own offset.
        if (repeat && !stream.offsets.empty()) {
            stream.offsets.push_back(stream.offsets.back());
            stream.files.push_back(stream.files.back());
            break;
        }
        // A real DV frame is far larger than a record, so the size tells them apart. The null file
        // marks the frame as waiting, with its offset still that of the record in the main file.
        const bool record = (size & 0x80000000) == 0 && size >= 1 && size <= kAviMaxReferenceRecord &&
                            IsAny(videoFourCC_, {"TDVC", "tdvc"});
        reference_ |= record;
        stream.offsets.push_back(offset);
        stream.files.push_back(record ? nullptr : main_.get());
        break;
    }
    case kAviAudio: {
        // The running byte position in the stream's sound: chunks of 100 and 200 bytes start at 0
        // and 100, and the next at 300.
        const ULONGLONG position =
            stream.audioPositions.empty() ? 0 : stream.audioPositions.back() + stream.audioSizes.back();
        stream.offsets.push_back(repeat && !stream.offsets.empty() ? stream.offsets.back() : offset);
        stream.audioSizes.push_back(size & 0x7FFFFFFF);
        stream.audioPositions.push_back(position);
        break;
    }
    default:
        stream.offsets.push_back(repeat && !stream.offsets.empty() ? stream.offsets.back() : offset);
        stream.files.push_back(main_.get());
        break;
    }
}

BOOL AviReader::ReadLegacyIndex(DWORD size)
{
    BYTE e[kIdx1Entry];
    BOOL absolute = FALSE;
    for (DWORD i = 0; i < size / kIdx1Entry; ++i) {
        if (!ReadExact(e, sizeof e))
            return FALSE;
        const DWORD offset = GetDword(e + 8);
        // The first entry decides for the whole index whether offsets count from the file's start
        // or from "movi". With moviOffset_ 2048, a first offset of 4 is relative and means 2052,
        // while 2052 is taken as it stands.
        if (i == 0)
            absolute = offset >= moviOffset_ && moviOffset_ <= 0xFFFFFFFFLL;
        AviStream* stream = StreamOfChunk(GetDword(e));
        // A stream with an OpenDML index already has its frames; adding these would list them
        // twice.
        if (!stream || stream->fromOpenDml)
            continue;
        Append(*stream, absolute ? offset : static_cast<ULONGLONG>(moviOffset_) + offset, GetDword(e + 12));
    }
    return TRUE;
}

// Reads a super index, whose entries give the place and size of standard indexes elsewhere in the
// file. A stream may have several; their frames are appended in the order met.
BOOL AviReader::ReadOpenDmlIndex(DWORD size)
{
    BYTE h[kSuperIndexHeader];
    if (size < sizeof h || !ReadExact(h, sizeof h))
        return FALSE;
    AviStream* stream = StreamOfChunk(GetDword(h + 8));
    if (!stream)
        return FALSE;
    // Only an index of indexes, in entries of four words, is read here.
    if (h[3] != 0 || GetWord(h) != 4)
        return TRUE;
    // The first super index replaces whatever a legacy index has put in the tables; later ones
    // must not clear them again.
    if (!stream->fromOpenDml) {
        stream->fromOpenDml = TRUE;
        stream->offsets.clear();
        stream->files.clear();
        stream->audioSizes.clear();
        stream->audioPositions.clear();
    }
    // The claimed count is limited to the entries that fit in the chunk.
    const DWORD entries = std::min(GetDword(h + 4), (size - kSuperIndexHeader) / 16);
    for (DWORD i = 0; i < entries; ++i) {
        BYTE e[16];
        if (!ReadExact(e, sizeof e))
            return FALSE;
        const ULONGLONG offset = GetDword(e) | static_cast<ULONGLONG>(GetDword(e + 4)) << 32;
        // ReadStandardIndex moves the position of the same file, so it is put back before the next
        // entry is read.
        const LONGLONG back = main_->Tell();
        if (!ReadStandardIndex(*stream, offset, GetDword(e + 8)) || main_->Seek(back, 0) < 0)
            return FALSE;
    }
    return TRUE;
}

BOOL AviReader::ReadStandardIndex(AviStream& stream, ULONGLONG offset, DWORD size)
{
    // Standard indexes lie apart in the file: together they cannot be
    // larger than it, however often a super index names one.
    if (size < kStandardIndexHeader || size > indexBytesLeft_ || offset > static_cast<ULONGLONG>(main_->Size()) ||
        main_->Seek(static_cast<LONGLONG>(offset), 0) < 0)
        return FALSE;
    // Charged before the buffer is allocated, which also bounds the allocation. In a file of 1000
    // KB, an index of 600 KB can be read once; a second mention exceeds the 400 KB left and fails.
    indexBytesLeft_ -= size;
    std::vector<BYTE> index(size);
    if (!ReadExact(index.data(), size))
        return FALSE;
    // Skips the index's own chunk header, which the size in the super index includes.
    const BYTE* h = index.data() + 8;
    const ULONGLONG base = GetDword(h + 12) | static_cast<ULONGLONG>(GetDword(h + 16)) << 32;
    const DWORD entries = std::min(GetDword(h + 4), (size - kStandardIndexHeader) / 8);
    for (DWORD i = 0; i < entries; ++i) {
        const BYTE* e = index.data() + kStandardIndexHeader + 8 * i;
        // Entries point at the frame data while the tables hold the chunk header, hence the 8.
        // With base 4096 and entry 12 the header is at 4100 and the data at 4108.
        Append(stream, base + GetDword(e) - 8, GetDword(e + 4));
    }
    return TRUE;
}

// Opens a data file once per name and stream; later frames share it. The stream owns the file and
// callers borrow the pointer. Null when it cannot be opened or the stream already has
// kMaxDataFiles.
NbFile* AviReader::DataFile(AviStream& stream, const std::string& name)
{
    for (const auto& file : stream.dataFiles)
        if (file->GetFileName() == name)
            return file.get();
    auto file = std::make_unique<NbFile>();
    if (stream.dataFiles.size() >= kMaxDataFiles || !file->Open(name))
        return nullptr;
    stream.dataFiles.push_back(std::move(file));
    return stream.dataFiles.back().get();
}

// Reads a JUNK chunk laid out as "REFI", name length, name, count and that many 32-bit offsets;
// other JUNK is ignored. Walk calls this once an index has shown a reference record, so the list
// has to come after the index.
BOOL AviReader::ReadReferenceList(LONGLONG chunkEnd)
{
    BYTE word[4];
    if (!ReadExact(word, 4) || GetDword(word) != MakeFourCC("REFI"))
        return TRUE;
    // video_ is not set until the walk is over, so the stream is looked up here.
    AviStream* video = FirstOf(kAviVideo);
    BYTE field[kAviMaxDataFileName];
    std::string name;
    if (!video || chunkEnd - main_->Tell() < 4 || !ReadExact(word, 4))
        return FALSE;
    const DWORD length = GetDword(word);
    if (length == 0 || length > sizeof field || length > chunkEnd - main_->Tell() || !ReadExact(field, length) ||
        !NameIn(field, length, name) || chunkEnd - main_->Tell() < 4 || !ReadExact(word, 4))
        return FALSE;
    const DWORD count = GetDword(word);
    // Compared by division, so a huge count cannot overflow and the offsets cannot run past the
    // chunk.
    if (count > (chunkEnd - main_->Tell()) / 4)
        return FALSE;
    NbFile* file = DataFile(*video, name);
    if (!file)
        return FALSE;
    for (DWORD i = 0; i < count; ++i) {
        // Fills waiting frames in order and passes over those that have a file: with frames 0 and
        // 2 waiting, two offsets go to 0 and 2. The cursor is a member so that a further list, for
        // another data file, continues where this one stopped.
        while (referenceCursor_ < video->files.size() && video->files[referenceCursor_])
            ++referenceCursor_;
        // More offsets than frames waiting for a file: not this stream's list.
        if (referenceCursor_ >= video->files.size() || !ReadExact(word, 4))
            return FALSE;
        video->files[referenceCursor_] = file;
        video->offsets[referenceCursor_] = GetDword(word);
    }
    referenceList_ = TRUE;
    return TRUE;
}

// Replaces the record offset of each waiting frame by the file and offset its record names. One
// record that cannot be read or one file that cannot be opened fails the open.
BOOL AviReader::ResolveReferences()
{
    AviStream* video = video_;
    if (!video)
        return FALSE;
    const DWORD height = video->hasFormat ? static_cast<DWORD>(video->video.height) : mainHeader_.height;
    const DWORD chunk = height == 480 ? kNtscDataChunk : kPalDataChunk;
    const std::size_t frames = video->files.size();
    for (std::size_t n = 0; n < frames; ++n) {
        if (video->files[n])
            continue;
        BYTE record[kAviMaxReferenceRecord];
        std::string name;
        // Skips the chunk id to read the size from the file itself, not from the index. The
        // accepted maximum of 276 is the 16 bytes before the name plus the longest name, 260.
        if (main_->Seek(static_cast<LONGLONG>(video->offsets[n]) + 4, 0) < 0 || !ReadExact(record, 4))
            return FALSE;
        const DWORD size = GetDword(record);
        if (size <= kReferenceNameAt || size > sizeof record || !ReadExact(record, size) ||
            GetDword(record) != MakeFourCC("REF ") || !NameIn(record + kReferenceNameAt, size - kReferenceNameAt, name))
            return FALSE;
        NbFile* file = DataFile(*video, name);
        if (!file)
            return FALSE;
        const DWORD offset = GetDword(record + 4);
        const char last = name.back();
        if ((mainHeader_.flags & kAviConsecutiveData) && offset == 0 && name.size() > 4 && last != 'a' && last != 'A') {
            // One record stands for the file's whole run of frames: 360024 bytes at 120008 each
            // give three, at offsets 0, 120008 and 240016. The outer loop then skips them because
            // they have a file.
            const auto inFile = static_cast<std::size_t>(file->Size() / chunk);
            for (std::size_t k = 0; k < inFile && n + k < frames; ++k) {
                video->files[n + k] = file;
                video->offsets[n + k] = static_cast<ULONGLONG>(k) * chunk;
            }
        } else {
            video->files[n] = file;
            video->offsets[n] = offset;
        }
    }
    return TRUE;
}

AviStream* AviReader::FirstOf(int kind) const
{
    for (const auto& stream : streams_)
        if (stream->kind == kind)
            return stream.get();
    return nullptr;
}

LONG AviReader::GetFrameCount() const
{
    const AviStream* stream = FrameStream();
    return stream ? static_cast<LONG>(std::min<std::size_t>(stream->offsets.size(), 0x7FFFFFFF)) : 0;
}

// Seeks before each read, so frames can be asked for in any order although they share file
// objects. The stored offset is the chunk header's; the data starts 8 bytes on.
LONG AviReader::ReadVideoFrame(LONG n, DWORD size, void* buffer)
{
    const AviStream* stream = FrameStream();
    if (!stream || n < 0 || static_cast<std::size_t>(n) >= stream->offsets.size())
        return buffer ? 0 : -1;
    NbFile* file = stream->files[n];
    const auto at = static_cast<LONGLONG>(stream->offsets[n]);
    if (!buffer) {
        BYTE head[8];
        if (!file || file->Seek(at, 0) < 0 || file->Read(head, 8) != 8)
            return -1;
        // Bit 31 is cleared so that the size cannot be mistaken for the -1 of a failure.
        return static_cast<LONG>(GetDword(head + 4) & 0x7FFFFFFF);
    }
    if (!file || size == 0 || file->Seek(at + 8, 0) < 0)
        return 0;
    // The caller's size decides how much is read, not the chunk's. The limit keeps the count
    // within a LONG.
    return static_cast<LONG>(file->Read(buffer, std::min<DWORD>(size, 0x7FFFFFFF)));
}

DWORD AviReader::GetAudioRate() const { return audio_ && audio_->hasFormat ? audio_->audio.samplesPerSec : 0; }

// Closes the main file but keeps its NbFile object, because the frame tables point to it; Resume
// reopens that same object. Data files stay open.
BOOL AviReader::Suspend()
{
    if (!main_ || !main_->IsOpen())
        return FALSE;
    savedPosition_ = main_->Tell();
    main_->Close();
    suspended_ = TRUE;
    return TRUE;
}

BOOL AviReader::Resume()
{
    if (!suspended_ || !main_->Open(name_))
        return FALSE;
    main_->Seek(savedPosition_, 0);
    suspended_ = FALSE;
    return TRUE;
}

// The stream pointers refer to objects owned by streams_, so they are cleared along with it. The
// index budget is left alone because Parse sets it anew.
void AviReader::Close()
{
    main_.reset();
    streams_.clear();
    video_ = audio_ = interleaved_ = current_ = nullptr;
    name_.clear();
    videoFourCC_ = 0;
    reference_ = referenceList_ = suspended_ = FALSE;
    hasMainHeader_ = FALSE;
    mainHeader_ = {};
    moviOffset_ = savedPosition_ = 0;
    referenceCursor_ = 0;
}
