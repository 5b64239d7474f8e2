// Finished files: indexing, and their attributes written and read back,
// each with runtime objects made for the one call.
#include "state.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

namespace asfstream {

namespace {

// Indexing that has not ended in this time is given up.
constexpr auto kIndexingLimit = std::chrono::minutes(10);

// A manual-reset event that outlives a caller that stopped waiting.
struct Event {
    std::mutex mutex;
    std::condition_variable set;
    bool signalled = false;
    HRESULT result = S_OK;
};

class IndexStatusCallback final : public ComObject<IWMStatusCallback> {
public:
    // The closed status sets the event given as context.
    HRESULT OnStatus(WMT_STATUS status, HRESULT result, WMT_ATTR_DATATYPE, BYTE*, void* context) override
    {
        if (status == WMT_CLOSED && context) {
            auto* e = static_cast<Event*>(context);
            std::lock_guard lock(e->mutex);
            e->signalled = true;
            e->result = result;
            e->set.notify_all();
        }
        return S_OK;
    }

    // The event lives as long as the callback, which the indexer holds
    // until it has reported.
    std::shared_ptr<Event> event = std::make_shared<Event>();

protected:
    void* FindInterface(REFIID riid) override
    {
        return riid == IID_IUnknown || riid == IID_IWMStatusCallback ? this : nullptr;
    }
};

struct AttributeField {
    const wchar_t* name;
    std::size_t size; // of its field in the record
};

// In the order the attributes are written.
const AttributeField kFields[] = {
    {L"Title", 51}, {L"Author", 51}, {L"Description", 256}, {L"Rating", 32}, {L"Copyright", 128},
};

char* TextOf(DestinationAttributes& a, const wchar_t* name)
{
    const std::wstring n = name;
    return n == L"Title"         ? a.title
           : n == L"Author"      ? a.author
           : n == L"Description" ? a.description
           : n == L"Rating"      ? a.rating
                                 : a.copyright;
}

// The editor open on the file with its header information.
int OpenEditor(const char* fileName, ComHeld<IWMMetadataEditor>& editor, ComHeld<IWMHeaderInfo>& header)
{
    std::wstring name;
    if (FAILED(WMCreateEditor(&editor)))
        return kVsComponent;
    if (!ToWide(fileName, &name))
        return kVsConversion;
    if (FAILED(editor->Open(name.c_str())) ||
        FAILED(editor->QueryInterface(IID_IWMHeaderInfo, reinterpret_cast<void**>(&header))))
        return kVsComponent;
    return kVsOk;
}

} // namespace

int IndexFile(const char* fileName)
{
    std::wstring name;
    if (!ToWide(fileName, &name))
        return kVsConversion;
    ComHeld<IWMIndexer> indexer;
    if (FAILED(WMCreateIndexer(&indexer)))
        return kVsComponent;
    ComHeld<IndexStatusCallback> callback;
    callback.p = new (std::nothrow) IndexStatusCallback;
    if (!callback.p)
        return kVsConversion;
    const std::shared_ptr<Event> event = callback->event;
    if (FAILED(indexer->StartIndexing(name.c_str(), callback.p, event.get())))
        return kVsIndexing;
    std::unique_lock lock(event->mutex);
    const bool closed = event->set.wait_for(lock, kIndexingLimit, [&] { return event->signalled; });
    return closed && SUCCEEDED(event->result) ? kVsOk : kVsIndexing;
}

int WriteAttributes(DestinationAttributes& a)
{
    ComHeld<IWMMetadataEditor> editor;
    ComHeld<IWMHeaderInfo> header;
    const int opened = OpenEditor(a.fileName, editor, header);
    if (opened != kVsOk)
        return opened;
    for (const AttributeField& f : kFields) {
        const char* text = TextOf(a, f.name);
        std::wstring wide;
        if (!ToWide(std::string(text, strnlen(text, f.size)).c_str(), &wide, f.size))
            return kVsConversion;
        const auto bytes = static_cast<WORD>((wide.size() + 1) * sizeof(wchar_t));
        if (FAILED(
                header->SetAttribute(0, f.name, WMT_TYPE_STRING, reinterpret_cast<const BYTE*>(wide.c_str()), bytes)))
            return kVsAttribute;
    }
    return FAILED(editor->Flush()) ? kVsComponent : kVsOk;
}

int ReadAttributes(DestinationAttributes& a)
{
    for (const AttributeField& f : kFields)
        TextOf(a, f.name)[0] = 0;
    a.bitrate = 0;
    a.duration = 0;
    ComHeld<IWMMetadataEditor> editor;
    ComHeld<IWMHeaderInfo> header;
    const int opened = OpenEditor(a.fileName, editor, header);
    if (opened != kVsOk)
        return opened;
    for (const AttributeField& f : kFields) {
        // Room for 511 characters and the NUL, as 1024 bytes of 16-bit text hold.
        wchar_t text[512] = {};
        WORD stream = 0;
        WORD length = sizeof text;
        WMT_ATTR_DATATYPE type;
        if (SUCCEEDED(header->GetAttributeByName(&stream, f.name, &type, reinterpret_cast<BYTE*>(text), &length)) &&
            type == WMT_TYPE_STRING) {
            text[std::size(text) - 1] = 0;
            ToField(text, TextOf(a, f.name), f.size);
        }
    }
    BYTE value[8] = {};
    WORD stream = 0;
    WORD length = 4;
    WMT_ATTR_DATATYPE type;
    if (SUCCEEDED(header->GetAttributeByName(&stream, L"Bitrate", &type, value, &length)))
        a.bitrate = wmvcore::Get32(value);
    length = 8;
    if (SUCCEEDED(header->GetAttributeByName(&stream, L"Duration", &type, value, &length)))
        a.duration = wmvcore::Get64(value);
    editor->Flush();
    return kVsOk;
}

} // namespace asfstream
