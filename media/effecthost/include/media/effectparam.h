// CEffectParam: what the engine keeps for one transition: the plug-in
// variant's display name (the key by which the plug-in is found), the host's
// part of the frame record handed to the plug-in, and the variant's
// parameter block, which only the plug-in understands.
#pragma once

#include "platform/object.h"
#include "platform/wintypes.h"
#include "transitionframe.h"

#include <string>

class CEffectParam : public CObject {
    DECLARE_DYNCREATE(CEffectParam)

public:
    CEffectParam() = default;
    ~CEffectParam() override;
    CEffectParam(const CEffectParam&) = delete;
    CEffectParam& operator=(const CEffectParam&) = delete;

    // The pixel aspect pair of the standard (15:16 PAL, 9:8 NTSC), the name,
    // the length and the safe area; parent window, fetch callback and the
    // reserved field become 0. The picture size is not kept: the frame
    // record is always handed over with the picture of the video standard.
    void Set(const std::string& name, BOOL pal, LONG totalFrames, LONG pictureWidth, LONG pictureHeight,
             LONG safeLeft, LONG safeTop, LONG safeWidth, LONG safeHeight);
    void SetName(const std::string& name) { name_ = name; }
    void SetPreviewCallback(HWND parent, FrameFetchFn fetch);
    // Takes ownership of block (allocated with new BYTE[]) and frees the old one.
    void SetParamBlock(BYTE* block, DWORD size);
    void CopyFrom(const CEffectParam& other);

    // Name, aspect flag, safe area and block; the length, the callback and
    // the pictures are not stored.
    void Serialize(CArchive& ar) override;

    const std::string& GetName() const { return name_; }
    // Only the first fourteen fields (parent window to output picture) are
    // the record's own; the renderers set length, frame and pictures here.
    TransitionFrame& Frame() { return frame_; }
    const TransitionFrame& Frame() const { return frame_; }
    DWORD GetBlockSize() const { return blockSize_; }
    const BYTE* GetBlock() const { return block_; }

    // The complete record a plug-in gets with codes 21, 30 and 31: the
    // record's fields, then nominal and reference size 720 x lines and the
    // frame rate of the engine's video standard.
    void MakeTransitionFrame(TransitionFrame& out) const;

private:
    void SetAspect(BOOL pal);

    std::string name_;
    TransitionFrame frame_{};
    DWORD blockSize_ = 0;
    BYTE* block_ = nullptr;
};
