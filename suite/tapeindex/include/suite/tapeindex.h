// The tape index list and its .rnl file: the entries of one tape in list
// order, the file's version and video standard, and the reading and writing
// rules every program of the suite follows. No window is involved: KoNavi's
// document holds one of these, and the editor's and KoVideo's batch list
// imports read .rnl files through it (they take only IN and OUT).
//
// File: version (100), video standard (1 PAL, 0 NTSC), then the entries as
// a list of CIndexData objects with their class tags (media/indexdata.h).
// Entries follow the board's standard and drop-frame mode through the
// engine's device link.
#pragma once

#include "media/indexdata.h"
#include "suite/thumbcodec.h"

#include <memory>
#include <string>
#include <vector>

namespace tapeindex {

inline constexpr LONG kFileVersion = 100;

// A device-dependent copy of the small thumbnail for drawing; never saved.
struct DisplayBitmap {
    LONG width = 0, height = 0;
    WORD planes = 0, bitsPerPixel = 0;
    std::vector<BYTE> bits;
    // The thumbnail's bytes did not decode: there is no copy to make.
    bool undecodable = false;

    bool Empty() const { return bits.empty(); }
};

// One row of the list: the entry and its drawing copy.
struct IndexEntry {
    std::unique_ptr<CIndexData> data;
    DisplayBitmap display;
};

// Edit bookkeeping words of the entries (CIndexData::m_navigator).
enum Bookkeeping { kPosition = 0, kReserved = 1, kRemoved = 2, kAdded = 3, kChanged = 4 };

// How a read ended; each refusal and early end is the string id its message
// uses.
enum class ReadResult {
    ok,
    wrongVersion = 6070, // version above 100: nothing read
    wrongFormat = 6060,  // standard differs from the board, or a null or repeated entry: nothing kept
    outOfMemory = 6110,  // the entries read before stay
    codecMissing = 1,    // the thumbnail codec could not be loaded: the entries read before stay
    malformed = 2,       // not a list this reader takes: nothing kept
    cannotOpen = 3,
};

// A new entry, as every maker of entries gets it: with a codec library
// named, the codec is bound first (CFileException when it cannot be).
std::unique_ptr<CIndexData> NewIndexData(const char* codecLibrary);
// The entry's contents as copies take them: IN, OUT, date and its flag,
// thumbnail bytes and comment; the bookkeeping words stay.
void CopyIndexData(const CIndexData& from, CIndexData& to);

// Whether a read refuses a version above 100 and another standard than the
// board's (KoNavi), or takes both words as they stand (the batch list's
// import, which only takes IN and OUT).
enum class HeaderWords { checked, unchecked };

class TapeIndex {
public:
    // codecLibrary: every entry read binds the thumbnail codec of that name
    // first, as KoNavi's entries do (kStillCodecLibrary); importers that take
    // only IN and OUT pass null.
    explicit TapeIndex(const char* codecLibrary) : codecLibrary_(codecLibrary) {}
    // bind: how each entry's codec is bound (BindStillCodec or RequireStillCodec).
    TapeIndex(const char* codecLibrary, void (*bind)(const char*), HeaderWords header = HeaderWords::checked)
        : codecLibrary_(codecLibrary), bind_(bind), header_(header)
    {
    }

    std::vector<IndexEntry>& Entries() { return entries_; }
    const std::vector<IndexEntry>& Entries() const { return entries_; }
    // Copies for Edit Undo; never saved.
    std::vector<std::unique_ptr<CIndexData>>& UndoCopies() { return undo_; }
    LONG FileVersion() const { return version_; }
    LONG VideoStandard() const { return standard_; }
    // The path a read ended early for: a save over it would lose entries.
    const std::string& IncompletePath() const { return incompletePath_; }
    // Empties both lists; a new list's version and standard.
    void Clear();

    // The archive forms. Load throws what the archive throws for a malformed
    // list (the entries read go) and returns the other outcomes.
    void Store(CArchive& ar);
    ReadResult Load(CArchive& ar);

    // Whole files. Read: the entries of a refused or malformed file are
    // gone, those of an early end stay and the path is remembered. Write:
    // false (file untouched when it is the incomplete one) on failure.
    ReadResult Read(const std::string& path);
    bool Write(const std::string& path);

private:
    const char* codecLibrary_;
    void (*bind_)(const char*) = BindStillCodec;
    HeaderWords header_ = HeaderWords::checked;
    std::vector<IndexEntry> entries_;
    std::vector<std::unique_ptr<CIndexData>> undo_;
    LONG version_ = kFileVersion;
    LONG standard_ = -1;
    std::string incompletePath_;
};

} // namespace tapeindex
