/*
 * Turns 32-bit values into little-endian bytes and reads them back, together with the 16-bit
 * values and length-prefixed strings the list decoders need. LeReader walks one byte string from
 * front to back: its getters go through Take, which checks the bytes left before it moves the
 * position. ReadWholeFile loads the bytes such a reader works on.
 */
#include "suite/lebytes.h"

#include <fstream>
#include <iterator>

namespace kovideo {

void PutLe32(std::string& out, DWORD value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool LeReader::Take(std::size_t n, const char*& p)
{
    // pos_ grows only after this test, so the subtraction cannot wrap, whereas pos_ + n could
    // overflow.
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
    // From the top byte down: 44 AC 00 00 gives 0xAC44, or 44100. The BYTE cast keeps a byte above
    // 0x7F from being sign-extended.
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

} // namespace kovideo
