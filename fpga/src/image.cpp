#include "fpga/image.h"

#include <array>
#include <vector>

namespace fpga {

namespace {

// Stand-in images: a short header naming the board type, then a fixed
// pseudo-random body, so that every type's image differs from the others in
// its first bytes and throughout.
std::vector<std::uint8_t> make_image(int board_type, std::size_t size)
{
    std::vector<std::uint8_t> image(size);
    const std::uint8_t header[] = {0xFF, 0xFF, 0x55, 0x99, 'K', 'O', 'V', 'A', static_cast<std::uint8_t>(board_type)};
    std::uint32_t state = 0x2545F491u ^ (0x9E3779B9u * static_cast<std::uint32_t>(board_type + 1));
    for (std::size_t i = 0; i < size; ++i) {
        if (i < sizeof header) {
            image[i] = header[i];
            continue;
        }
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

} // namespace

std::span<const std::uint8_t> image(int board_type)
{
    static const std::array<std::vector<std::uint8_t>, 4> images = {make_image(0, 50756), make_image(1, 50756),
                                                                    make_image(2, 98023), make_image(3, 98023)};
    if (board_type < 0 || board_type > 3)
        return {};
    return images[static_cast<std::size_t>(board_type)];
}

} // namespace fpga
