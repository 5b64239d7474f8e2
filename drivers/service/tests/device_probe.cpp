// kovadevprobe: a second process for the service tests. It opens the device,
// maps the buffer, optionally raises the status block's host-request and
// command-writer words as the device library does around its work, reports
// what it mapped, and waits to be killed.
//
//   kovadevprobe DEVICE REPORT [raise]
//
// REPORT gets one line: base caller address, base physical address, NumFrames.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kovadrv/kovabuffer.h"
#include "kovadrv/kovaioctl.h"
#include "platform/device.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const bool raise = argc > 3 && std::strcmp(argv[3], "raise") == 0;
    HANDLE device = CreateFile(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return 1;
    KovaBufferMap map{};
    DWORD bytes = 0;
    if (!DeviceIoControl(device, IOCTL_KOVA_MAP_BUFFER, nullptr, 0, &map, sizeof map, &bytes, nullptr))
        return 1;
    if (raise) {
        auto& status = *reinterpret_cast<KovaStatusBlock*>(std::uintptr_t{map.baseCaller} + KOVA_STATUS_BLOCK);
        KovaShared(status.hostRequest).store(1);
        KovaShared(status.commandWriterBusy).store(1);
    }
    const std::string report = argv[2];
    const std::string partial = report + ".partial";
    FILE* f = std::fopen(partial.c_str(), "w");
    if (!f)
        return 1;
    std::fprintf(f, "%u %u %u\n", map.baseCaller, map.basePhysical, map.numFrames);
    std::fclose(f);
    std::rename(partial.c_str(), report.c_str());
    for (;;)
        pause();
}
