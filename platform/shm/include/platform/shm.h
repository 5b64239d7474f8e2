// Named shared memory sections of the user's processes, in place of the
// shared data sections and named file mappings of the original platform.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// One mapping of a named section. Every process that opens the same name in
// the same runtime folder sees the same bytes. A section lives while any
// process has it open; the first process to open it after that (or ever)
// gets it newly made: `size` zero bytes, then `init`, all before any other
// process can map it.
class SharedSection {
public:
    // name: letters, digits, '.', '_' and '-', not starting with '.', at most
    // 64 characters. Fails (nullptr, last error set) on a bad name, a missing
    // runtime folder, or an existing section smaller than `size`.
    static std::unique_ptr<SharedSection> Open(const std::string& name, std::size_t size,
                                               const std::function<void(void*)>& init = {});
    ~SharedSection();

    SharedSection(const SharedSection&) = delete;
    SharedSection& operator=(const SharedSection&) = delete;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }
    // True when this open made the section (and ran `init`).
    bool created() const { return created_; }

private:
    SharedSection(int fd, void* data, std::size_t size, bool created)
        : fd_(fd), data_(data), size_(size), created_(created) {}

    int fd_;
    void* data_;
    std::size_t size_;
    bool created_;
};
