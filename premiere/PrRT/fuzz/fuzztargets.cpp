/*
 * Passes the input bytes through a file to the bitmap loader, traps when the loader's result
 * contradicts itself, and draws an accepted picture into two frame sizes.
 */
#include "fuzztargets.h"

#include "kova/fuzzinput.h"
#include "placeholder.h"

#include <unistd.h>
#include <vector>

int FuzzPlaceholder(const std::uint8_t* data, std::size_t size)
{
    const std::string path = kova::WriteFuzzInput("fuzz-placeholder-", data, size);
    if (path.empty())
        return 0;
    Yuy2Picture picture;
    if (LoadBitmapAsYuy2(path, picture)) {
        // The cast comes first so that the product is formed in std::size_t, not in LONG.
        if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 2)
            __builtin_trap();
        struct Frame {
            LONG width, height;
        };
        for (const Frame f : {Frame{720, 480}, Frame{8, 2}}) {
            std::vector<BYTE> frame(static_cast<std::size_t>(f.width) * f.height * 2);
            DrawPlaceholder(frame.data(), &picture, f.width, f.height);
        }
    } else if (!picture.pixels.empty()) {
        // A refused file must leave no pixels behind.
        __builtin_trap();
    }
    unlink(path.c_str());
    return 0;
}
