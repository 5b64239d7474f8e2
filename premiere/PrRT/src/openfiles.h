// RtOpenFiles: the module's open-file table, one shared reader per file
// name in buckets by the name's hash, so that the clips of one file read it
// through one AviReader; and the lock every seek-and-read through a shared
// reader holds.
#pragma once

#include "aviio/avireader.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

DWORD RtNameHash(const std::string& name);

class RtOpenFiles {
public:
    AviReader* Find(const std::string& name);
    void Add(AviReader* reader);
    // Lowers the reader's count; at 0 closes it and drops it from the table.
    void Release(AviReader* reader);
    void SuspendAll();
    void Suspend(const std::string& name);
    void Resume(const std::string& name);
    std::mutex& Lock() { return lock_; }

private:
    std::vector<AviReader*>& Bucket(const std::string& name);

    std::array<std::vector<AviReader*>, 17> buckets_;
    std::mutex lock_;
};
