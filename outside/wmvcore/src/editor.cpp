// The indexer and the metadata editor. A finished file is rewritten
// (streams copied, not encoded again) into a temporary file beside it, which
// then replaces it: the index is written anew on the way, and so are the
// changed attributes.
#include "objects.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cwchar>
#include <map>
#include <thread>

namespace wmvcore {

namespace {

// The file's tags under the runtime's attribute names.
const std::map<std::wstring, const char*>& AttributeTags()
{
    // Reading and setting both go through this table. Bitrate and Duration are not in it, since
    // they come from the file's streams and can be read but not set.
    static const std::map<std::wstring, const char*> tags = {{L"Title", "title"},
                                                             {L"Author", "author"},
                                                             {L"Description", "comment"},
                                                             {L"Copyright", "copyright"},
                                                             {L"Rating", "rating"}};
    return tags;
}

// The tags are kept under the container's own keys, not the attribute names, and include those
// AttributeTags doesn't list, so a rewrite carries these over too.
struct FileInfo {
    std::map<std::string, std::string> tags;
    DWORD bitrate = 0;
    QWORD duration = 0; // 100-ns units
};

// Fills info only on success. Files in a container other than ASF are refused as if they could not
// be opened.
HRESULT ReadInfo(const std::string& path, FileInfo* info)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return WMV_E_FILE_OPEN;
    HRESULT hr = avformat_find_stream_info(in, nullptr) < 0 ? WMV_E_FILE_OPEN : S_OK;
    if (SUCCEEDED(hr) && std::string(in->iformat->name) != "asf")
        hr = WMV_E_FILE_OPEN;
    if (SUCCEEDED(hr)) {
        // Handing the previous entry back makes each call go on from there; null ends the walk.
        const AVDictionaryEntry* e = nullptr;
        while ((e = av_dict_get(in->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
            info->tags[e->key] = e->value;
        // The reader names the author "artist"; the writer takes "author".
        if (const auto artist = info->tags.find("artist"); artist != info->tags.end()) {
            // emplace does nothing when an "author" tag exists, so that one wins and "artist" is
            // dropped either way. Map iterators survive an insertion, so artist can still be
            // erased.
            info->tags.emplace("author", artist->second);
            info->tags.erase(artist);
        }
        // Unknown values, which are zero or negative, become 0. FFmpeg counts the duration in
        // microseconds, hence the factor: 2.5 seconds is 2500000 there and 25000000 here.
        info->bitrate = in->bit_rate > 0 ? static_cast<DWORD>(in->bit_rate) : 0;
        info->duration = in->duration > 0 ? static_cast<QWORD>(in->duration) * 10 : 0;
    }
    avformat_close_input(&in);
    return hr;
}

// Copies the streams of path into a new file with the tags given, then
// puts it in place of path.
HRESULT Rewrite(const std::string& path, const std::map<std::string, std::string>& tags)
{
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0)
        return WMV_E_FILE_OPEN;
    // In the same directory, so the rename at the end stays on one file system, and path keeps its
    // old contents until the new file is complete.
    const std::string temporary = path + ".rewrite";
    AVFormatContext* out = nullptr;
    // From here on ret holds the first failure. Later steps run only while it is not negative, and
    // control still reaches the cleanup below.
    int ret = avformat_find_stream_info(in, nullptr);
    if (ret >= 0)
        ret = avformat_alloc_output_context2(&out, nullptr, "asf", temporary.c_str());
    for (unsigned i = 0; ret >= 0 && i < in->nb_streams; ++i) {
        AVStream* s = avformat_new_stream(out, nullptr);
        ret = s ? avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) : AVERROR(ENOMEM);
        if (ret >= 0) {
            // Only a suggestion to the muxer, which may choose another time base when the header
            // is written; the packets are rescaled for that reason.
            s->time_base = in->streams[i]->time_base;
            s->codecpar->codec_tag = in->streams[i]->codecpar->codec_tag;
        }
    }
    // Remembers that the temporary file was opened here, so the failure path doesn't remove a file
    // this call did not create.
    bool created = false;
    if (ret >= 0) {
        // An empty value is passed as null, which makes av_dict_set drop the key: setting an
        // attribute to an empty text removes it from the file.
        for (const auto& [key, value] : tags)
            av_dict_set(&out->metadata, key.c_str(), value.empty() ? nullptr : value.c_str(), 0);
        ret = avio_open(&out->pb, temporary.c_str(), AVIO_FLAG_WRITE);
        created = ret >= 0;
    }
    if (ret >= 0)
        ret = avformat_write_header(out, nullptr);
    AVPacket* packet = av_packet_alloc();
    while (ret >= 0) {
        ret = av_read_frame(in, packet);
        // The end of the input is the normal way out, and the trailer's result then decides
        // success. Other read errors leave the loop with no trailer written.
        if (ret == AVERROR_EOF) {
            ret = av_write_trailer(out);
            break;
        }
        if (ret < 0)
            break;
        // Converts timestamps between the two streams' units: 90000 in units of 1/90000 s becomes
        // 1000 in units of 1/1000 s.
        av_packet_rescale_ts(packet, in->streams[packet->stream_index]->time_base,
                             out->streams[packet->stream_index]->time_base);
        // The byte position belongs to the input file; -1 marks it unknown for the output.
        packet->pos = -1;
        // Takes over the packet's data and leaves the packet blank, so the same one serves the
        // next read.
        ret = av_interleaved_write_frame(out, packet);
    }
    av_packet_free(&packet);
    // Output is buffered, so a failed write may show up only in the context's error field.
    if (ret >= 0 && out->pb->error < 0)
        ret = out->pb->error;
    // Closing flushes the last bytes and can fail too. It happens after an earlier error as well,
    // but then doesn't replace that error.
    if (out && out->pb && avio_closep(&out->pb) < 0 && ret >= 0)
        ret = AVERROR(EIO);
    avformat_free_context(out);
    avformat_close_input(&in);
    // Both files are closed by now, and only a complete copy gets to replace the original.
    if (ret >= 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        ret = AVERROR(errno);
    if (ret < 0) {
        if (created)
            std::remove(temporary.c_str());
        return ret == AVERROR(ENOSPC) ? WMV_E_DISK_FULL : WMV_E_FILE_WRITE;
    }
    return S_OK;
}

// Indexing runs on a thread of its own that holds only what it needs, so
// that a caller that stops waiting can release the indexer at once.
class Indexer final : public ComObject<IWMIndexer> {
public:
    HRESULT StartIndexing(const wchar_t* file, IWMStatusCallback* callback, void* context) override
    {
        if (!file || !callback)
            return E_POINTER;
        const std::string path = Narrow(file);
        FileInfo info;
        // Read on the caller's thread, so a bad file fails here with no status sent. The tags are
        // needed as well: Rewrite writes only those it is given.
        const HRESULT hr = ReadInfo(path, &info);
        if (FAILED(hr))
            return hr;
        // Taken before the thread starts, since the caller may release the callback once this
        // method returns; the thread gives it back after the last status. The context is passed on
        // as a bare pointer and must stay valid until WMT_CLOSED.
        callback->AddRef();
        std::thread([path, callback, context, tags = info.tags] {
            callback->OnStatus(WMT_STARTED, S_OK, WMT_TYPE_DWORD, nullptr, context);
            const HRESULT result = Rewrite(path, tags);
            callback->OnStatus(WMT_CLOSED, result, WMT_TYPE_DWORD, nullptr, context);
            callback->Release();
        }).detach();
        return S_OK;
    }

protected:
    void* FindInterface(REFIID riid) override
    {
        return riid == IID_IUnknown || riid == IID_IWMIndexer ? this : nullptr;
    }
};

// Holds one file at a time, and a non-empty path_ means it is open. Changes stay in memory until
// Flush writes them; Close drops them.
class MetadataEditor final : public ComObject<IWMHeaderInfo> {
public:
    HRESULT Open(const wchar_t* file) override
    {
        if (!file)
            return E_POINTER;
        if (!path_.empty())
            return WMV_E_INVALID_REQUEST;
        FileInfo info;
        const HRESULT hr = ReadInfo(Narrow(file), &info);
        if (SUCCEEDED(hr)) {
            // Set only after a successful read, so a failed Open leaves the editor closed and it
            // can be tried again.
            path_ = Narrow(file);
            info_ = info;
            changed_ = false;
        }
        return hr;
    }
    HRESULT Close() override
    {
        // info_ keeps its old contents, but the other methods check path_ first and the next
        // successful Open replaces it.
        path_.clear();
        return S_OK;
    }
    HRESULT Flush() override
    {
        if (path_.empty())
            return WMV_E_INVALID_REQUEST;
        // Without changes the file isn't touched. Either way, and even after a failure, the editor
        // is closed afterwards and needs a new Open.
        const HRESULT hr = changed_ ? Rewrite(path_, info_.tags) : S_OK;
        path_.clear();
        return hr;
    }
    HRESULT SetAttribute(WORD stream, const wchar_t* name, WMT_ATTR_DATATYPE type, const BYTE* value,
                         WORD length) override
    {
        if (!name || !value)
            return E_POINTER;
        const auto tag = AttributeTags().find(name);
        // Only string attributes of the whole file, stream 0, can be set. The length is in bytes
        // and must hold whole characters: with a 4-byte wchar_t, 6 is refused.
        if (path_.empty() || stream != 0 || type != WMT_TYPE_STRING || tag == AttributeTags().end() ||
            length < sizeof(wchar_t) || length % sizeof(wchar_t))
            return E_INVALIDARG;
        const auto* text = reinterpret_cast<const wchar_t*>(value);
        // The text ends at its first NUL or at the given length, whichever comes first, so a value
        // without a NUL is not read past its end.
        info_.tags[tag->second] = Narrow(std::wstring(text, wcsnlen(text, length / sizeof(wchar_t))).c_str());
        changed_ = true;
        return S_OK;
    }
    HRESULT GetAttributeByName(WORD* stream, const wchar_t* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                               WORD* length) override;

protected:
    void* FindInterface(REFIID riid) override
    {
        return riid == IID_IUnknown || riid == IID_IWMMetadataEditor || riid == IID_IWMHeaderInfo ? this : nullptr;
    }

private:
    std::string path_;
    FileInfo info_;
    bool changed_ = false;
};

// Meant to be called twice: with value null it reports the type and the size in bytes, then it
// fills a buffer of at least that size.
HRESULT MetadataEditor::GetAttributeByName(WORD* stream, const wchar_t* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                           WORD* length)
{
    if (!stream || !name || !type || !length)
        return E_POINTER;
    if (path_.empty() || *stream != 0)
        return E_INVALIDARG;
    std::vector<BYTE> bytes;
    const std::wstring attribute = name;
    if (attribute == L"Bitrate") {
        *type = WMT_TYPE_DWORD;
        bytes.resize(4);
        Put32(bytes.data(), info_.bitrate);
    } else if (attribute == L"Duration") {
        *type = WMT_TYPE_QWORD;
        bytes.resize(8);
        Put64(bytes.data(), info_.duration);
    } else {
        const auto tag = AttributeTags().find(attribute);
        // A name outside the table and a tag the file doesn't have both end up as not found.
        const auto found = tag == AttributeTags().end() ? info_.tags.end() : info_.tags.find(tag->second);
        if (found == info_.tags.end())
            return WMV_E_NOT_FOUND;
        *type = WMT_TYPE_STRING;
        const std::wstring text = Widen(found->second);
        // The + 1 takes in the NUL: "Hi" is 3 characters, 12 bytes with a 4-byte wchar_t.
        bytes.assign(reinterpret_cast<const BYTE*>(text.c_str()),
                     reinterpret_cast<const BYTE*>(text.c_str() + text.size() + 1));
    }
    // The length is returned in a WORD, so a longer text must be refused before the cast below
    // would cut its size.
    if (bytes.size() > 0xFFFF)
        return E_INVALIDARG;
    if (value) {
        // On this failure *length stays as the caller passed it; the needed size comes from a call
        // with value null.
        if (*length < bytes.size())
            return E_INVALIDARG;
        std::copy(bytes.begin(), bytes.end(), value);
    }
    *length = static_cast<WORD>(bytes.size());
    return S_OK;
}

} // namespace

} // namespace wmvcore

HRESULT WMCreateIndexer(IWMIndexer** indexer)
{
    if (!indexer)
        return E_POINTER;
    *indexer = new wmvcore::Indexer;
    return S_OK;
}

// Hands the object out as its base interface; callers reach the attribute methods by asking it for
// IWMHeaderInfo.
HRESULT WMCreateEditor(IWMMetadataEditor** editor)
{
    if (!editor)
        return E_POINTER;
    *editor = new wmvcore::MetadataEditor;
    return S_OK;
}
