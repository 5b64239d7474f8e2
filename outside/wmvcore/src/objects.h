// The runtime's objects, shared by its sources.
#pragma once

#include "wmvcore.h"

#include <string>
#include <utility>
#include <vector>

namespace wmvcore {

// A media type with its format block owned.
struct MediaType {
    GUID major{};
    GUID sub{};
    BOOL fixedSize = FALSE;
    BOOL temporal = FALSE;
    ULONG sampleSize = 0;
    GUID formatType{};
    std::vector<BYTE> format;
};

MediaType CopyIn(const WM_MEDIA_TYPE& type);
// The two-call copy of GetMediaType.
HRESULT CopyOut(const MediaType& type, WM_MEDIA_TYPE* out, DWORD* size);

// Converts between wide text and UTF-8.
std::string Narrow(const wchar_t* text);
std::wstring Widen(const std::string& text);
// GetName's copy: the text with its NUL into buffer (null: length only).
HRESULT CopyText(const std::wstring& text, wchar_t* buffer, DWORD* length);

// Holds a reference for as long as it lives.
template <class T> class Ref {
public:
    explicit Ref(T* p = nullptr) : p_(p) {}
    Ref(const Ref& o) : p_(o.p_)
    {
        if (p_)
            p_->AddRef();
    }
    Ref& operator=(const Ref& o)
    {
        Ref copy(o);
        std::swap(p_, copy.p_);
        return *this;
    }
    ~Ref()
    {
        if (p_)
            p_->Release();
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_;
};

class StreamConfig final : public ComObject<IWMVideoMediaProps> {
public:
    explicit StreamConfig(const GUID& type) : type_(type) {}
    StreamConfig* Clone() const;

    HRESULT GetType(GUID* type) override;
    HRESULT GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override { return CopyOut(media_, type, size); }
    HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override;
    HRESULT GetStreamType(GUID* type) override { return GetType(type); }
    HRESULT GetStreamNumber(WORD* number) override;
    HRESULT SetStreamNumber(WORD number) override;
    HRESULT SetStreamName(const wchar_t* name) override;
    HRESULT SetConnectionName(const wchar_t* name) override;
    HRESULT GetBitrate(DWORD* bitrate) override;
    HRESULT SetBitrate(DWORD bitrate) override;
    HRESULT SetQuality(DWORD quality) override;
    HRESULT SetMaxKeyFrameSpacing(LONGLONG spacing) override;
    HRESULT GetQuality(DWORD* quality) override;
    HRESULT GetMaxKeyFrameSpacing(LONGLONG* spacing) override;

    const MediaType& Media() const { return media_; }
    void SetMedia(const MediaType& media) { media_ = media; }

protected:
    void* FindInterface(REFIID riid) override;

private:
    GUID type_;
    WORD number_ = 0;
    std::wstring name_;
    std::wstring connection_;
    DWORD bitrate_ = 0;
    DWORD quality_ = 0;
    LONGLONG spacing_ = 0;
    MediaType media_;
};

} // namespace wmvcore
