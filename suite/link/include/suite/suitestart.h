// The board and the start lock as every application of the suite takes them
// at its start, given back at its exit in the reverse order.
#pragma once

#include "suite/commonmem.h"

namespace koedit {

class SuiteStart {
public:
    SuiteStart() = default;
    ~SuiteStart() { Close(); }
    SuiteStart(const SuiteStart&) = delete;
    SuiteStart& operator=(const SuiteStart&) = delete;

    // Opens the board and binds the engine to the device library; false when
    // the board cannot be opened (the application says so in its words).
    bool OpenBoard();
    // The common memory and its start lock: false while another application
    // is starting or runs an exclusive job. The word names its owner, so one
    // that died holding it does not count.
    bool ClaimStartLock();
    // The start the editor, KoVideo and KoAudio share: the board (a box
    // titled with the program's name when it cannot be opened), the engine
    // set to the board's DV standard, then the start lock (refused silently
    // while another program starts or runs an exclusive job). False: the
    // program ends.
    bool Begin(const char* program);
    // Frees the lock if a start that failed before its first paint still
    // holds it, then closes the board.
    void Close();

    bool BoardOpen() const { return boardOpen_; }
    CommonMem Memory() const { return memory_; }

private:
    bool boardOpen_ = false;
    bool lockHeld_ = false;
    CommonMem memory_{nullptr};
};

} // namespace koedit
