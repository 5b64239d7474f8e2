/*
 * Turns the program arguments into a start mode with a file name or a job frame, and tells
 * document types by their file ending.
 */
#include "kovideo/commandline.h"

#include <strings.h>

namespace kovideo {

namespace {

bool EndsWithNoCase(const std::string& s, const char* suffix)
{
    // The length test demands at least one character before the ending, so a bare ".avi" does not
    // match. The suffix has to be four characters long.
    return s.size() > 4 && strcasecmp(s.c_str() + s.size() - 4, suffix) == 0;
}

} // namespace

std::string RawCommandLine(const std::vector<std::string>& args)
{
    std::string line;
    // Joining with blanks puts a path that was split at single spaces back together.
    for (std::size_t i = 1; i < args.size(); ++i)
        line += (i > 1 ? " " : "") + args[i];
    return line;
}

CommandLine ParseCommandLine(const std::string& raw)
{
    CommandLine c;
    if (raw.compare(0, 4, "/345") == 0) {
        c.mode = StartMode::Player;
        return c;
    }
    if (raw.compare(0, 4, "/335") != 0) {
        c.file = raw;
        return c;
    }
    c.mode = StartMode::EditorJob;
    if (raw.size() == 4)
        return c;
    // The fifth character is a separator, whatever it is.
    long long value = 0;
    // "/335 120" gives frame 120. Any other character, or a value above 0x7FFFFFFF, leaves
    // jobFrame unset while the mode stays EditorJob. Testing after each digit keeps the sum far
    // from overflow.
    for (std::size_t i = 5; i < raw.size(); ++i) {
        const char ch = raw[i];
        if (ch < '0' || ch > '9')
            return c;
        value = value * 10 + (ch - '0');
        if (value > 0x7FFFFFFF)
            return c;
    }
    c.jobFrame = static_cast<LONG>(value);
    return c;
}

bool IsClipDocumentName(const std::string& path) { return IsAviName(path) || IsSequenceName(path); }

bool IsSequenceName(const std::string& path) { return EndsWithNoCase(path, ".dvc"); }

bool IsAviName(const std::string& path) { return EndsWithNoCase(path, ".avi"); }

bool IsPlayListName(const std::string& path) { return EndsWithNoCase(path, ".pls"); }

} // namespace kovideo
