/*
 * Appends little-endian numbers to byte strings, reads numbers and short strings back, and moves
 * whole files in and out of memory. The reader's getters all go through Take, which checks the
 * length left and advances the position, so a getter that runs out of bytes returns false and
 * leaves its output untouched.
 */
#include "kovideo/lebytes.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace kovideo {

void PutLe32(std::string& out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool LeReader::Take(std::size_t n, const char*& p)
{
    // Comparing with what is left, instead of adding n to pos_, cannot overflow on a large n.
    if (bytes_.size() - pos_ < n)
        return false;
    p = bytes_.data() + pos_;
    pos_ += n;
    return true;
}

bool LeReader::Get32(DWORD& value)
{
    const char* p = nullptr;
    if (!Take(4, p))
        return false;
    value = 0;
    // The cast to BYTE keeps a char above 0x7F from sign-extending over the higher bytes; 03 01 00
    // 00 gives 0x103, 259.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<BYTE>(p[i]);
    return true;
}

bool LeReader::Get16(WORD& value)
{
    const char* p = nullptr;
    if (!Take(2, p))
        return false;
    value = static_cast<WORD>(static_cast<BYTE>(p[0]) | (static_cast<BYTE>(p[1]) << 8));
    return true;
}

bool LeReader::GetShortString(std::string& value)
{
    const char* p = nullptr;
    if (!Take(1, p))
        return false;
    const std::size_t length = static_cast<BYTE>(*p);
    // If the text is cut short, the length byte stays consumed.
    if (!Take(length, p))
        return false;
    value.assign(p, length);
    return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    // The temporary file lies beside the target, so the rename replaces it in one step and a
    // failed write leaves the old file whole.
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // Others may read a list, as with a file made the usual way.
    const bool written = done == bytes.size() && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    close(fd);
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace kovideo
