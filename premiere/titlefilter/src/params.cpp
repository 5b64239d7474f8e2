/*
 * Converts the filter's settings between memory and the stored block, and reads a background
 * colour from a title file. The block is written and read field by field, so compiler padding and
 * pointer width do not affect its layout. StoreTitleParams and LoadTitleParams must name the same
 * fields in the same order, since nothing in the block marks where a field starts. Loading accepts
 * numbers as they are; HoldTitleTimes is a separate step the caller takes before drawing.
 */
#include "params.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Little-endian writer and reader of the stored block.
class BlockWriter {
public:
    explicit BlockWriter(BYTE* block) : block_(block) {}
    // Keeps the low 32 bits, lowest byte first: 0x01020304 is stored as 04 03 02 01.
    void Int(std::int64_t value)
    {
        const auto v = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            block_[at_++] = static_cast<BYTE>(v >> (8 * i));
    }
    void Pointer() { Int(0); }
    void Bytes(const void* data, std::size_t size)
    {
        std::memcpy(block_ + at_, data, size);
        at_ += size;
    }
    std::size_t At() const { return at_; }

private:
    BYTE* block_;
    std::size_t at_ = 0;
};

// Mirror of BlockWriter. Neither knows the block's length, so the caller must supply the full 1520
// bytes.
class BlockReader {
public:
    explicit BlockReader(const BYTE* block) : block_(block) {}
    std::int32_t Int()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t{block_[at_++]} << (8 * i);
        return static_cast<std::int32_t>(v);
    }
    void Skip() { at_ += 4; }
    void Bytes(void* data, std::size_t size)
    {
        std::memcpy(data, block_ + at_, size);
        at_ += size;
    }
    std::size_t At() const { return at_; }

private:
    const BYTE* block_;
    std::size_t at_ = 0;
};

// A stored field may be full with no zero in it; giving up its last byte leaves a 260-byte path at
// most 259 characters.
template <std::size_t N> void Terminate(char (&text)[N]) { text[N - 1] = '\0'; }

} // namespace

TitleMotionParams::TitleMotionParams()
{
    context.titleLength = 30;
    context.inDuration = 30;
    context.outDuration = 30;
    context.setupPhase = kEffPhaseIn;
    context.frameWidth = 720;
    context.frameHeight = 480;
    context.frameStride = 1440;
    context.titleWidth = 720;  // the box's right edge
    context.titleHeight = 480; // and bottom
    context.titleKind = kEffTitleYuva;
    Rebind();
}

// A plain member copy would leave the context pointing into the other record. Going through the
// block rebinds the pointers to this one; the frame, colour and alpha pointers come out null.
TitleMotionParams& TitleMotionParams::operator=(const TitleMotionParams& other)
{
    StoredTitleParams block;
    StoreTitleParams(other, block.data());
    LoadTitleParams(block.data(), *this);
    return *this;
}

void TitleMotionParams::Rebind()
{
    context.inEffectName = inEffectName;
    context.outEffectName = outEffectName;
    // The first byte alone decides: an area starting with 0 counts as unfilled even if later bytes
    // are set. Code that fills an area must rebind afterwards for the effect to see it.
    context.inParams = inParams[0] ? inParams : nullptr;
    context.outParams = outParams[0] ? outParams : nullptr;
    context.title = &title;
}

// The sizes add up to the whole block: 1380 bytes up to the end of the effect parameters, 108 for
// the context and 32 for the title image, with four bytes for each pointer slot.
void StoreTitleParams(const TitleMotionParams& p, BYTE* block)
{
    BlockWriter w(block);
    w.Int(p.version);
    w.Int(p.page);
    w.Bytes(p.clipPath, sizeof p.clipPath);
    w.Int(p.isPtl);
    for (std::int32_t edge : {p.box.left, p.box.top, p.box.right, p.box.bottom})
        w.Int(edge);
    w.Int(p.pal);
    w.Bytes(p.inEffectName, sizeof p.inEffectName);
    w.Bytes(p.outEffectName, sizeof p.outEffectName);
    w.Bytes(p.inParams, sizeof p.inParams);
    w.Bytes(p.outParams, sizeof p.outParams);
    const EffectContext& c = p.context;
    for (std::int32_t v : {c.size, c.titleLength, c.inDuration})
        w.Int(v);
    w.Pointer(); // inEffectName
    w.Pointer(); // inParams
    w.Int(c.outDuration);
    w.Pointer(); // outEffectName
    w.Pointer(); // outParams
    w.Int(static_cast<std::int32_t>(c.parentWindow));
    for (std::int32_t v : {c.setupPhase, c.reserved1[0], c.reserved1[1], c.frameWidth, c.frameHeight, c.frameStride,
                           static_cast<std::int32_t>(c.frameFormat)})
        w.Int(v);
    w.Pointer(); // framePixels
    for (std::int32_t v :
         {c.titleLeft, c.titleTop, c.titleWidth, c.titleHeight, c.reserved2, static_cast<std::int32_t>(c.titleKind)})
        w.Int(v);
    w.Pointer(); // title
    for (std::int32_t v : {c.currentFrame, c.inEffectId, c.outEffectId})
        w.Int(v);
    const YuvaImage& t = p.title;
    for (std::int32_t v : {t.x, t.y, t.width, t.height, t.stride, t.reserved})
        w.Int(v);
    w.Pointer(); // colour
    w.Pointer(); // alpha
}

void HoldTitleTimes(EffectContext& c)
{
    // The length comes first because it bounds both phases. With length 100, phases of 150 and -5
    // become 100 and 0; a negative length makes all three 0. The phases are held separately, so
    // their sum may exceed the length.
    c.titleLength = std::clamp(c.titleLength, 0, kMaxTitleFrames);
    c.inDuration = std::clamp(c.inDuration, 0, c.titleLength);
    c.outDuration = std::clamp(c.outDuration, 0, c.titleLength);
}

void LoadTitleParams(const BYTE* block, TitleMotionParams& p)
{
    BlockReader r(block);
    p.version = r.Int();
    p.page = r.Int();
    r.Bytes(p.clipPath, sizeof p.clipPath);
    Terminate(p.clipPath);
    p.isPtl = r.Int();
    p.box.left = r.Int();
    p.box.top = r.Int();
    p.box.right = r.Int();
    p.box.bottom = r.Int();
    p.pal = r.Int();
    r.Bytes(p.inEffectName, sizeof p.inEffectName);
    Terminate(p.inEffectName);
    r.Bytes(p.outEffectName, sizeof p.outEffectName);
    Terminate(p.outEffectName);
    r.Bytes(p.inParams, sizeof p.inParams);
    r.Bytes(p.outParams, sizeof p.outParams);
    EffectContext& c = p.context;
    c.size = r.Int();
    c.titleLength = r.Int();
    c.inDuration = r.Int();
    // Stored pointer slots are passed over, whatever they contain; Rebind sets these pointers at
    // the end.
    r.Skip();
    r.Skip();
    c.outDuration = r.Int();
    r.Skip();
    r.Skip();
    c.parentWindow = static_cast<HWND>(r.Int());
    c.setupPhase = r.Int();
    c.reserved1[0] = r.Int();
    c.reserved1[1] = r.Int();
    c.frameWidth = r.Int();
    c.frameHeight = r.Int();
    c.frameStride = r.Int();
    c.frameFormat = static_cast<DWORD>(r.Int());
    r.Skip();
    // Pixel buffers do not outlive the call that supplied them, so whoever draws must set this and
    // the title's planes after loading.
    c.framePixels = nullptr;
    c.titleLeft = r.Int();
    c.titleTop = r.Int();
    c.titleWidth = r.Int();
    c.titleHeight = r.Int();
    c.reserved2 = r.Int();
    c.titleKind = static_cast<DWORD>(r.Int());
    r.Skip();
    c.currentFrame = r.Int();
    c.inEffectId = r.Int();
    c.outEffectId = r.Int();
    YuvaImage& t = p.title;
    t.x = r.Int();
    t.y = r.Int();
    t.width = r.Int();
    t.height = r.Int();
    t.stride = r.Int();
    t.reserved = r.Int();
    r.Skip();
    r.Skip();
    t.colour = nullptr;
    t.alpha = nullptr;
    // Has to follow the reading of both parameter areas, whose first bytes it tests.
    p.Rebind();
}

std::optional<PtlColour> ReadPtlBackground(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return std::nullopt;
    // fgets takes at most 260 characters at a time, so a longer line counts as two or more of the
    // reads below.
    char line[261];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, file))
        found = std::strstr(line, "[TL_L]") != nullptr;
    bool read = found;
    // Each read overwrites the last, leaving the eighth line in the buffer; a file that ends
    // sooner gives no colour.
    for (int i = 0; read && i < 8; ++i)
        read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!read)
        return std::nullopt;
    // A line that does not start with a number gives 0, which is black. For 8421376, or 0x808000,
    // red is 0 and green and blue are 128.
    const auto value = static_cast<std::uint32_t>(std::strtoul(line, nullptr, 10));
    return PtlColour{static_cast<BYTE>(value), static_cast<BYTE>(value >> 8), static_cast<BYTE>(value >> 16)};
}
