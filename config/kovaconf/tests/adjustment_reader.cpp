// Another program on the board: opens it, reads the adjustments named on its
// command line and the board's serial record, and writes what it read.
//
//   kovaconf_reader OUT ID...   OUT gets "ID VALUE" lines, then "serial B5 B6"
#include "kovacore/kovaapi.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    if (!VPOpen(1))
        return 3;
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 4;
    for (int i = 2; i < argc; ++i) {
        const auto id = static_cast<DWORD>(std::strtoul(argv[i], nullptr, 0));
        std::fprintf(out, "%u %d\n", id, static_cast<int>(static_cast<SHORT>(KdvGetAdjustment(id))));
    }
    BYTE serial[8] = {};
    KdvGetHardwareSerial(serial);
    std::fprintf(out, "serial %u %u\n", serial[5], serial[6]);
    const bool written = std::fclose(out) == 0;
    VPClose();
    return written ? 0 : 5;
}
