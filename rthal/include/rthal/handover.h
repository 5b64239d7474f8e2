// The hand-over of the board between programs through the device library's
// common memory: the user count (+0), the board's owner word (+4: the
// process id of the program whose device holds the board's output, 0 when
// none) and the start lock (+5108: set by a program while it starts or runs
// an exclusive job). A word whose owner process is gone counts as free, so a
// program that crashed never keeps the board.
#pragma once

#include "platform/wintypes.h"

#include <atomic>

namespace handover {

// A word of the common memory at a byte offset: the programs that share it
// read and write its words atomically.
inline std::atomic_ref<DWORD> CommonWord(BYTE* common, DWORD offset)
{
    return std::atomic_ref<DWORD>(*reinterpret_cast<DWORD*>(common + offset));
}

// The same for a module whose memory may not be open (common null): it reads
// 0 and a write goes nowhere.
inline DWORD ReadWord(BYTE* common, DWORD offset) { return common ? CommonWord(common, offset).load() : 0; }
inline void WriteWord(BYTE* common, DWORD offset, DWORD value)
{
    if (common)
        CommonWord(common, offset).store(value);
}

void CountUser(BYTE* common);
// The last user leaves the board free.
void UncountUser(BYTE* common);

// Takes the board for this process at once, atomically: false while
// another live program holds it.
bool Claim(BYTE* common);
// Claim, retried every 100 ms at most `polls` more times.
bool ClaimWithin(BYTE* common, int polls);
// Gives the board up when this process holds it.
void Release(BYTE* common);
// Another live program has taken the board: a program that keeps the
// output only for its still frame must give the output up.
bool TakenByOther(BYTE* common);

bool StartLocked(BYTE* common);
void LockStart(BYTE* common);
void UnlockStart(BYTE* common);

} // namespace handover
