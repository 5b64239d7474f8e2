// Writes the argument vector it was started with, each argument followed by a
// NUL byte, to the file named by KOVA_PROBE_OUT (whole or not at all). With
// KOVA_PROBE_HOLD it first waits until that file exists.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (const char* hold = std::getenv("KOVA_PROBE_HOLD")) {
        for (int i = 0; i < 6000 && !std::filesystem::exists(hold); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const char* out = std::getenv("KOVA_PROBE_OUT");
    if (!out)
        return 3;
    std::string tmp = std::string(out) + ".part";
    {
        std::ofstream f(tmp, std::ios::binary);
        for (int i = 0; i < argc; ++i)
            f << argv[i] << '\0';
        if (!f.flush())
            return 1;
    }
    return std::rename(tmp.c_str(), out) == 0 ? 0 : 1;
}
