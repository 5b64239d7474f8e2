// Loading our own shared libraries and plug-ins by name.
//
// Where a library may come from: the program's folder, one plug-in folder
// directly beside the program (such as "Effect"), or the folder that holds
// our shared libraries (the folder of this library itself). Never the current
// folder, never a search path, never a path with "..".
//
// Names: "KOVACORE", "zrsoftdv.dll", "Effect\slide.dll" and "Effect/slide.dll"
// are accepted, as is an absolute path into one of the folders above. The
// file name maps to "lib<name>.so": a trailing ".dll" (any case) is dropped
// and the rest lowercased, so "ZrSoftDV.DLL" is "libzrsoftdv.so". A file name
// that already ends in ".so" is taken as it stands.
#pragma once

#include "platform/wintypes.h"

#include <string>
#include <vector>

struct KovaModuleHandle;
using HMODULE = KovaModuleHandle*;
using FARPROC = void (*)();

constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;

// Returns null when the name is refused (last error ERROR_ACCESS_DENIED) or
// no such library loads (ERROR_MOD_NOT_FOUND). Loading one library twice
// gives the same handle and needs two FreeLibrary calls.
HMODULE LoadLibrary(const char* name);
BOOL FreeLibrary(HMODULE module);
// Whether a library of that name lies where LoadLibrary would look, without
// loading it.
bool LibraryExists(const char* name);

// Why the calling thread's last failed LoadLibrary failed, in words: the
// loader's own message for a file that would not load.
std::string LoadLibraryFailure();

// Finds only what the library itself exports, never a symbol of a library it
// depends on. A name decorated for the standard call ("_FunctionControl@12")
// or with only the leading underscore ("_Printf") finds the plain exported
// symbol ("FunctionControl") when the decorated one is not exported.
// Null with ERROR_PROC_NOT_FOUND when missing.
FARPROC GetProcAddress(HMODULE module, const char* name);

// Import by ordinal: the library exports a table named KovaOrdinalTable
// (declared below), ended by an entry with ordinal 0.
FARPROC GetProcAddress(HMODULE module, WORD ordinal);

struct KovaOrdinalEntry {
    WORD ordinal;
    FARPROC proc;
};
extern "C" const KovaOrdinalEntry KovaOrdinalTable[];

// Full path of the library, or of the program for a null module, as in
// Windows: the length copied (without the terminator), or size with a
// truncated, terminated copy and ERROR_INSUFFICIENT_BUFFER; 0 on failure.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);

// The file of the library (or of the program) whose code holds `code`: how a
// library finds its own folder. Empty when no loaded file holds it.
std::string LibraryFileOf(const void* code);

// The libraries (*.so) of a plug-in folder beside the program, as full paths
// in name order; empty when the folder is missing or its name is not one
// plain folder name.
std::vector<std::string> ListPluginLibraries(const std::string& folder);
