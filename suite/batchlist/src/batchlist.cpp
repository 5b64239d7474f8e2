/*
 * Converts capture rows to and from .cbl text and takes rows' ranges from tape index lists.
 * Loading passes each line through SplitLine, which cuts it into fields, and RowOf, which checks
 * them against the capture mode; a line that either refuses is skipped and the rest still load.
 * Frames are kept as numbers in the rows and become time codes only in the file, so saving and
 * loading need the same video flags to give the same frames.
 */
#include "suite/batchlist.h"

#include "suite/tapeindex.h"

#include <cstdio>
#include <fstream>

namespace koedit {

namespace {

// Both the longest part of a line that is read and, with its terminator, the buffer a line is
// written from.
constexpr std::size_t kMaxLine = 4095;
constexpr std::size_t kMaxTimecodeToken = 19;
constexpr const char* kNoIn = "--:--:--:--";
constexpr const char* kNoInDrop = "--:--:--;--";

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Line ends are removed only at the back, which takes off the CR that getline leaves from a CR LF
// ending.
std::string Trimmed(const std::string& text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && Blank(text[begin]))
        ++begin;
    while (end > begin && (Blank(text[end - 1]) || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(begin, end - begin);
}

// The next blank-separated token from `at`; empty when longer than limit.
std::string NextToken(const std::string& line, std::size_t& at, std::size_t limit)
{
    while (at < line.size() && Blank(line[at]))
        ++at;
    const std::size_t start = at;
    while (at < line.size() && !Blank(line[at]))
        ++at;
    const std::string token = line.substr(start, at - start);
    // An overlong token counts as missing, but `at` has already passed it, so the fields after it
    // keep their places.
    return token.size() > limit ? std::string() : token;
}

struct LineFields {
    std::string in, out, duration, path;
};

// Expects number, In, Out, Duration and path. A line lacking any of the last four is refused, as
// are empty lines and those starting with ';', which covers the header that SaveBatchList writes.
std::optional<LineFields> SplitLine(const std::string& raw)
{
    const std::string line = Trimmed(raw.substr(0, kMaxLine));
    if (line.empty() || line[0] == ';')
        return std::nullopt;
    std::size_t at = 0;
    // The row number is passed over unread; rows are numbered by their order.
    NextToken(line, at, kMaxBatchPath);
    LineFields f;
    f.in = NextToken(line, at, kMaxTimecodeToken);
    f.out = NextToken(line, at, kMaxTimecodeToken);
    f.duration = NextToken(line, at, kMaxTimecodeToken);
    // The rest of the line, not a token, so that a path may contain blanks.
    f.path = Trimmed(line.substr(std::min(at, line.size())));
    // Cleared rather than cut, so that the check below refuses the line: a cut path would name
    // another file.
    if (f.path.size() > kMaxBatchPath)
        f.path.clear();
    if (f.in.empty() || f.out.empty() || f.duration.empty() || f.path.empty())
        return std::nullopt;
    return f;
}

bool IsNoIn(const std::string& text) { return text == kNoIn || text == kNoInDrop; }

// The row a line gives in the mode, or nullopt when the mode refuses it.
std::optional<BatchEntry> RowOf(LineFields f, CaptureMode mode, VideoFlags flags)
{
    BatchEntry row = SplitRowPath(f.path);
    if (mode == CaptureMode::Seamless) {
        // Only Duration counts in seamless mode; In and Out are not read. A duration of 50 frames
        // gives out 49.
        const LONG duration = ParseCaptureTimecode(f.duration, flags);
        if (duration <= 0)
            return std::nullopt;
        row.duration = duration;
        row.out = duration - 1;
        return row;
    }
    const LONG in = ParseCaptureTimecode(f.in, flags);
    const LONG out = ParseCaptureTimecode(f.out, flags);
    // The "no In" placeholder parses to -1, so a seamless line is refused here in a batch list.
    if (in < 0 || out < 0 || out < in)
        return std::nullopt;
    row.in = in;
    row.out = out;
    // Both ends are captured: in 10 and out 59 make 50 frames.
    row.duration = out - in + 1;
    return row;
}

} // namespace

std::string BatchEntry::FullPath() const
{
    // Only the root keeps its slash; adding another would give "//name".
    if (!folder.empty() && folder.back() == '/')
        return folder + fileName;
    return folder + "/" + fileName;
}

BatchEntry SplitRowPath(const std::string& path)
{
    BatchEntry row;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        row.fileName = path;
        return row;
    }
    row.fileName = path.substr(slash + 1);
    // "/a.avi" gives the folder "/", since cutting at the slash would leave it empty; "/v/a.avi"
    // gives "/v".
    row.folder = slash == 0 ? "/" : path.substr(0, slash);
    return row;
}

LONG ParseCaptureTimecode(std::string& text, VideoFlags flags)
{
    if (IsNoIn(text))
        return -1;
    const DWORD frame = ParseTimecodeText(text, flags);
    // Written back from the frame, so the caller's text shows exactly what was understood.
    text = TimecodeText(frame, flags);
    return static_cast<LONG>(frame);
}

bool SaveBatchList(const std::string& path, CaptureMode mode, const std::vector<BatchEntry>& rows, VideoFlags flags)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file << "; No   In            Out           Duration      FileName\r\n"
         << ";----+-------------+-------------+-------------+----------------------\r\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BatchEntry& row = rows[i];
        const std::string in = mode == CaptureMode::Seamless ? kNoIn : TimecodeText(row.in, flags);
        char line[kMaxLine + 1];
        std::snprintf(line, sizeof line, " %3d   %s   %s   %s   %s\r\n", static_cast<int>(i + 1), in.c_str(),
                      TimecodeText(row.out, flags).c_str(), TimecodeText(row.duration, flags).c_str(),
                      row.FullPath().c_str());
        file << line;
    }
    // Flushing pushes out what is still buffered, so that a full disk is reported here and not
    // lost when the stream closes.
    return static_cast<bool>(file.flush());
}

std::optional<BatchListContents> LoadBatchList(const std::string& path, VideoFlags flags)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    BatchListContents contents;
    bool modeKnown = false;
    std::string raw;
    // The row count is tested first, so no further line is read once the list is full. Refused
    // lines do not count towards it.
    while (contents.rows.size() < kMaxBatchRows && std::getline(file, raw)) {
        const std::optional<LineFields> fields = SplitLine(raw);
        if (!fields)
            continue;
        // Until a row is accepted the mode is guessed anew from each line's In. It is fixed only
        // below, after RowOf agrees, so a broken first line cannot decide the mode of the list.
        const CaptureMode mode =
            modeKnown ? contents.mode : (IsNoIn(fields->in) ? CaptureMode::Seamless : CaptureMode::Batch);
        const std::optional<BatchEntry> row = RowOf(*fields, mode, flags);
        if (!row)
            continue;
        contents.mode = mode;
        modeKnown = true;
        contents.rows.push_back(*row);
    }
    if (!modeKnown)
        return std::nullopt;
    return contents;
}

std::optional<std::vector<TapeRange>> ReadIndexListRanges(const std::string& path, VideoFlags flags,
                                                          const char* requiredCodec, std::string* failure)
{
    // Only IN and OUT are taken: the codec is never called, and the version
    // and standard words are read as they stand.
    tapeindex::TapeIndex list(requiredCodec, tapeindex::RequireStillCodec, tapeindex::HeaderWords::unchecked);
    const tapeindex::ReadResult result = list.Read(path);
    if (result == tapeindex::ReadResult::codecMissing) {
        if (failure)
            *failure = std::string(requiredCodec) + " was not found.";
        return std::nullopt;
    }
    // A good list without entries is not a failure: it gives an empty vector, not nullopt.
    if (result != tapeindex::ReadResult::ok && list.Entries().empty())
        return std::nullopt;
    std::vector<TapeRange> ranges;
    for (const tapeindex::IndexEntry& entry : list.Entries()) {
        const CTimeCode& a = entry.data->m_in;
        const CTimeCode& b = entry.data->m_out;
        const LONG in = TimecodeToFrame(a.m_hours, a.m_minutes, a.m_seconds, a.m_frames, flags);
        const LONG out = TimecodeToFrame(b.m_hours, b.m_minutes, b.m_seconds, b.m_frames, flags);
        // Entries with a negative frame or with Out before In are dropped, so there can be fewer
        // ranges than entries.
        if (in >= 0 && out >= in)
            ranges.push_back({in, out});
    }
    return ranges;
}

} // namespace koedit
