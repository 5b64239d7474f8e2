// The picture formats the library offers, in the order its lists give them,
// each with the file name extensions that choose it.
#pragma once

#include <string>
#include <vector>

namespace picio {

struct Format {
    const char* qtName;      // the name Qt's readers and writers know it by
    const char* description; // as the file dialogs show it
    std::vector<std::string> extensions;
};

// The formats Qt can read, or write, here (its plug-ins decide).
std::vector<const Format*> ReadableFormats();
std::vector<const Format*> WritableFormats();
// The writable format of a name's extension (either case); null when none.
const Format* WritableFormatOf(const std::string& path);

} // namespace picio
