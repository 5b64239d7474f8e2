/*
 * Hashes pictures and reads capture files back into records, each a 24-byte head followed by its
 * audio, in the machine's own byte order.
 */
#include "sim/family_capture.h"

#include <cstdio>
#include <memory>

namespace sim::families {

std::uint64_t picture_hash(const void* data, std::size_t size)
{
    std::uint64_t hash = 14695981039346656037ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

std::vector<sent_frame> read_capture(const std::string& path)
{
    std::vector<sent_frame> frames;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return frames;
    for (;;) {
        sent_frame f;
        std::int32_t count = 0;
        // The end of the file stops the loop here; a record cut short is dropped and the earlier
        // ones are kept.
        if (std::fread(&f.frame, 4, 1, file.get()) != 1 || std::fread(&f.picture_hash, 8, 1, file.get()) != 1 ||
            std::fread(&f.layout_errors, 4, 1, file.get()) != 1 || std::fread(&f.centre_luma, 4, 1, file.get()) != 1 ||
            std::fread(&count, 4, 1, file.get()) != 1 || count < 0)
            break;
        // count is in stereo pairs: 1920 gives 3840 values, read as 1920 items of 4 bytes.
        f.samples.resize(static_cast<std::size_t>(count) * 2);
        if (count && std::fread(f.samples.data(), 4, count, file.get()) != static_cast<std::size_t>(count))
            break;
        frames.push_back(std::move(f));
    }
    return frames;
}

} // namespace sim::families
