// KoAudio's command line, the WAVE file names it accepts, and the base name
// of its automatic recordings.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

namespace koaudio {

// "/335" [frame]: the editor's job. jobFrame is -1 without a number.
struct CommandLine {
    bool editorJob = false;
    LONG jobFrame = -1;
    std::string file; // a file to open when the line is no job
};

// The arguments after the program's name, joined by blanks as one line.
// Only the first four characters decide the job; with a fifth character the
// digits from the sixth on make the frame: reading stops at the first other
// character and the value stops growing at the largest frame number.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// A path KoAudio opens or records to: its name ends in ".wav" (any case)
// with at least one character before the dot.
bool IsWaveName(const std::string& path);

// The stored base name of automatic names: ".wav" appended when it does not
// end in ".wav" (any case) or is shorter than five characters.
std::string AutomaticBaseName(const std::string& stored);

} // namespace koaudio
