// Flags in shared memory that one process sets and others only test, such as
// the suite's start lock and the board hand-over: the word holds the owner's
// process id, so a program that dies holding it never blocks the others.
#pragma once

#include <cstdint>

// True while the word is non-zero and does not name a process that has ended.
// Any other non-zero value (a flag written as 1) still reads as set.
bool OwnerWordIsSet(const std::uint32_t* word);
// Takes the word for this process when it is free or its owner has ended;
// true also when this process holds it already.
bool OwnerWordClaim(std::uint32_t* word);
// Frees the word if this process holds it; another owner's claim stays.
void OwnerWordRelease(std::uint32_t* word);
