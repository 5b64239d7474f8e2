// The names of capture files: the "NewFileName" pattern and the number at
// the end of a file name counted on.
#pragma once

#include <string>

namespace kovideo {

// ".avi" appended unless the name (longer than four characters) ends in
// ".avi" in any letter case.
std::string NormalizeNewFileName(const std::string& name);
// The number at the end of the base name plus one: at most its last eight
// digits count (a 0 is appended when it has none) and 100000000 wraps to 0;
// the new number takes the place of the last min(digits, its length)
// characters: "Clip0009" gives "Clip0010", "Clip9999" "Clip10000",
// "Clip" "Clip1", and eight nines end in seven nines and a 0.
std::string IncrementFileNumber(const std::string& path);

} // namespace kovideo
