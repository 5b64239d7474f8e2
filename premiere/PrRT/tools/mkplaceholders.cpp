// Draws the two placeholder pictures the playback module shows where the
// board cannot play a segment: "PRNYR.BMP" (not yet rendered: amber stripes
// on slate) and "PRERR.BMP" (error: a white cross on dark red). Both are
// 24-bit bitmaps whose edges are plain, so that the module can repeat them
// outward to fill any frame. Usage: mkplaceholders FOLDER
#include "platform/wintypes.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 120;
constexpr int kBorder = 12;

struct Rgb {
    BYTE r, g, b;
};

void PutLe(std::vector<BYTE>& out, DWORD value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// pixel(x, y) with y counted from the top.
template <class Pixel> bool WriteBitmap(const std::string& path, Pixel pixel)
{
    const DWORD row = kWidth * 3;
    std::vector<BYTE> file;
    file.push_back('B');
    file.push_back('M');
    PutLe(file, 54 + row * kHeight, 4);
    PutLe(file, 0, 4);
    PutLe(file, 54, 4);
    PutLe(file, 40, 4);
    PutLe(file, kWidth, 4);
    PutLe(file, kHeight, 4);
    PutLe(file, 1, 2);
    PutLe(file, 24, 2);
    for (int i = 0; i < 6; ++i)
        PutLe(file, 0, 4);
    for (int y = kHeight - 1; y >= 0; --y)
        for (int x = 0; x < kWidth; ++x) {
            const Rgb c = pixel(x, y);
            file.push_back(c.b);
            file.push_back(c.g);
            file.push_back(c.r);
        }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

bool Inside(int x, int y) { return x >= kBorder && x < kWidth - kBorder && y >= kBorder && y < kHeight - kBorder; }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkplaceholders FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool render = WriteBitmap(folder + "/PRNYR.BMP", [](int x, int y) {
        if (Inside(x, y) && ((x + y) / 16) % 2 == 0)
            return Rgb{232, 168, 32};
        return Rgb{40, 48, 64};
    });
    const bool error = WriteBitmap(folder + "/PRERR.BMP", [](int x, int y) {
        const int dx = x - kWidth / 2;
        const int dy = (y - kHeight / 2) * 2;
        if (Inside(x, y) && (std::abs(dx - dy) < 10 || std::abs(dx + dy) < 10))
            return Rgb{240, 240, 240};
        return Rgb{112, 16, 16};
    });
    if (!render || !error) {
        std::fprintf(stderr, "mkplaceholders: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
