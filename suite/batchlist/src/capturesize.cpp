/*
 * Converts between bytes on disk and captured frames, splits free space into seamless rows and
 * words byte counts as text. A frame costs its video plus its audio, and each file adds a WAV
 * header and a fixed overhead. A per-file limit of 0 yields no rows in the split.
 */
#include "suite/capturesize.h"

#include "suite/batchlist.h"

#include <cstdio>

namespace koedit {

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kRoundUnit = 65536;
constexpr LONG kFileOverhead = 2056;
constexpr LONG kReferenceFrames = 319370;

LONG FrameBytes(bool pal) { return pal ? 144048 : 120048; }
LONG ReferenceFrameBytes(bool pal) { return pal ? 144324 : 120324; }

} // namespace

LONG CaptureSizeModel::AudioBytesPerFrame() const { return (pal ? 7680 : 6410) + (trackAudio ? 4300 : 0); }

LONG CaptureSizeModel::BytesToFrames(std::uint64_t bytes) const
{
    // Only whole 64 KiB units count. The result is signed because the header and overhead can
    // exceed them: 65535 bytes mask to 0 and end as 0 frames.
    const long long usable =
        static_cast<long long>(bytes & ~std::uint64_t{0xFFFF}) - (WavHeaderBytes() + kFileOverhead);
    if (usable < 0)
        return 0;
    const long long cost = AudioBytesPerFrame() + (separate ? ReferenceFrameBytes(pal) : FrameBytes(pal));
    const long long frames = usable / cost;
    return frames > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(frames);
}

std::uint64_t CaptureSizeModel::FramesToBytes(LONG frames) const
{
    if (frames <= 0)
        return 0;
    // The factors are widened before multiplying: at 126458 bytes a frame, the product passes 32
    // bits from 33964 frames on.
    const std::uint64_t bytes =
        static_cast<std::uint64_t>(AudioBytesPerFrame() + FrameBytes(pal)) * static_cast<std::uint64_t>(frames) +
        static_cast<std::uint64_t>(WavHeaderBytes() + kFileOverhead);
    return (bytes + kRoundUnit - 1) / kRoundUnit * kRoundUnit;
}

std::uint64_t CaptureSizeModel::PerFileLimit() const
{
    if (separate)
        return static_cast<std::uint64_t>(AudioBytesPerFrame() + ReferenceFrameBytes(pal)) * kReferenceFrames;
    if (capLimit <= 0)
        return 0;
    // 4 GiB itself does not fit 32 bits, so settings from 4 up share a limit 256 bytes below it.
    if (capLimit >= 4)
        return 4294967040ull;
    return static_cast<std::uint64_t>(capLimit) * kGiB;
}

std::vector<std::uint64_t> SeamlessRowBytes(std::uint64_t freeBytes, std::uint64_t limit, std::size_t existing)
{
    std::vector<std::uint64_t> rows;
    if (limit == 0)
        return rows;
    const std::uint64_t full = freeBytes / limit;
    // With 999 existing rows and a maximum of 1000, one row is added and the remaining space is
    // left out.
    for (std::uint64_t i = 0; i < full && existing + rows.size() < kMaxBatchRows; ++i)
        rows.push_back(limit);
    if (existing + rows.size() < kMaxBatchRows && freeBytes % limit != 0)
        rows.push_back(freeBytes % limit);
    return rows;
}

std::string FormatByteSize(std::uint64_t bytes)
{
    char text[96];
    const double b = static_cast<double>(bytes);
    // Cuts out one group of three digits: 12648448 with unit 1000 gives 12648 % 1000 = 648.
    auto group = [bytes](std::uint64_t unit) { return static_cast<double>(bytes / unit % 1000); };
    if (bytes < 1000)
        std::snprintf(text, sizeof text, "%u bytes", static_cast<unsigned>(bytes));
    else if (bytes < 1000000)
        std::snprintf(text, sizeof text, "%.1fKB (%.f,%03.f bytes)", b / 1024, static_cast<double>(bytes / 1000),
                      group(1));
    else if (bytes < 1000000000)
        std::snprintf(text, sizeof text, "%.1fMB (%.f,%03.f,%03.f bytes)", b / (1 << 20),
                      static_cast<double>(bytes / 1000000), group(1000), group(1));
    else if (bytes < 1000000000000ull)
        std::snprintf(text, sizeof text, "%.1fGB (%.f,%03.f,%03.f,%03.f bytes)", b / (1 << 30),
                      static_cast<double>(bytes / 1000000000), group(1000000), group(1000), group(1));
    else
        std::snprintf(text, sizeof text, "%eKB", b / 1024);
    return text;
}

} // namespace koedit
