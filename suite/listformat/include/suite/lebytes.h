// Little-endian fields of KoVideo's list files, put and taken one by one,
// and whole files read.
#pragma once

#include "platform/wintypes.h"

#include <optional>
#include <string>

namespace kovideo {

void PutLe32(std::string& out, DWORD value);

// Reads fields from the front of a byte string; a field past the end fails
// and leaves the rest unread.
class LeReader {
public:
    explicit LeReader(const std::string& bytes) : bytes_(bytes) {}
    bool Get32(DWORD& value);
    bool Get16(WORD& value);
    // A one-byte length, then that many bytes.
    bool GetShortString(std::string& value);
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    bool Take(std::size_t n, const char*& p);
    const std::string& bytes_;
    std::size_t pos_ = 0;
};

std::optional<std::string> ReadWholeFile(const std::string& path);

} // namespace kovideo
