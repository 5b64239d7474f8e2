/*
 * Answers dialogs from a script held in one process-wide state, and reads and writes the script
 * and log files. AnswerFromScript loads the environment's script on its first call unless an
 * in-process call came before it, then picks an answer, fits it to the kind of dialog and logs the
 * record in memory. The log file is written separately, for shown dialogs too. Both file formats
 * are tab-separated lines that share escape and split_fields, which must stay inverses of each
 * other.
 */
#include "platform/dialogscript.h"

#include "dialogs_impl.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace {

// The mutex guards all the other fields. Installing a responder clears the queued answers and the
// reverse, so one of the two at most is in use.
struct ScriptState {
    std::mutex lock;
    bool scripted = false;
    // Set by the first dialog and by each call that installs or ends a script, so the environment
    // is consulted once at most.
    bool environment_read = false;
    std::deque<DialogAnswer> answers;
    DialogResponder responder;
    std::vector<DialogRecord> log;
};

ScriptState& state()
{
    static ScriptState s;
    return s;
}

// Used in both directions, by parse_answer and answer_name. Ids not listed here are written and
// read as decimal numbers.
const std::pair<const char*, int> kAnswerNames[] = {
    { "IDOK", IDOK }, { "IDCANCEL", IDCANCEL }, { "IDABORT", IDABORT },
    { "IDRETRY", IDRETRY }, { "IDIGNORE", IDIGNORE }, { "IDYES", IDYES },
    { "IDNO", IDNO }, { "IDTRYAGAIN", IDTRYAGAIN }, { "IDCONTINUE", IDCONTINUE },
};

// Tabs separate the fields of a line and texts may hold any of these.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        // The backslash itself is doubled, so that a text holding a backslash followed by "t" does
        // not read back as a tab.
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::vector<std::string> split_fields(const std::string& line)
{
    // Starts with one empty field, so callers can use fields[0] even for an empty line.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < line.size()) {
            // Takes the character after the backslash as well, so an escaped one cannot act as a
            // separator. An unknown escape yields that character itself, and a lone backslash at
            // the end of the line is kept.
            char n = line[++i];
            fields.back() += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

bool parse_answer(const std::string& word, int& answer)
{
    for (const auto& [name, id] : kAnswerNames) {
        if (word == name) {
            answer = id;
            return true;
        }
    }
    // The whole word must be a number: "7" gives IDNO, while "7x" is refused and leaves answer
    // untouched. The empty word needs its own test because strtol stops at its terminator as well.
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0')
        return false;
    answer = static_cast<int>(v);
    return true;
}

std::string answer_name(int answer)
{
    for (const auto& [name, id] : kAnswerNames) {
        if (id == answer)
            return name;
    }
    return std::to_string(answer);
}

std::deque<DialogAnswer> read_script_file(const std::string& path)
{
    std::deque<DialogAnswer> answers;
    std::ifstream in(path);
    // A file that cannot be opened is reported and yields no answers; the caller still counts as
    // scripted, so no dialog is shown.
    if (!in)
        std::fprintf(stderr, "dialog script %s: %s; every dialog takes its default\n", path.c_str(), std::strerror(errno));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields = split_fields(line);
        DialogAnswer a;
        if (!parse_answer(fields[0], a.button)) {
            std::fprintf(stderr, "dialog script %s: unknown answer \"%s\"\n", path.c_str(), fields[0].c_str());
            // A line with an unknown answer is dropped, so the answers after it each move up by
            // one dialog.
            continue;
        }
        a.paths.assign(fields.begin() + 1, fields.end());
        answers.push_back(std::move(a));
    }
    return answers;
}

} // namespace

bool AnswerFromScript(DialogRecord& record)
{
    ScriptState& s = state();
    // A unique_lock, because the lock is released while the responder runs.
    std::unique_lock<std::mutex> hold(s.lock);
    if (!s.environment_read) {
        s.environment_read = true;
        const char* file = std::getenv("KOVA_DIALOG_SCRIPT");
        if (file && *file) {
            s.answers = read_script_file(file);
            s.scripted = true;
        }
    }
    if (!s.scripted)
        return false;

    // File and colour dialogs answer with paths (a colour as its one path).
    bool is_file = record.kind != DialogKind::MessageBox;
    DialogAnswer answer;
    if (s.responder) {
        // The responder may call back into this module (to read the log).
        DialogResponder responder = s.responder;
        // The responder was copied under the lock, so another thread may replace the installed one
        // meanwhile. Holding the lock here would deadlock a responder that calls TakeDialogLog, as
        // std::mutex is not recursive.
        hold.unlock();
        answer = responder(record);
        hold.lock();
    } else if (!s.answers.empty()) {
        answer = std::move(s.answers.front());
        s.answers.pop_front();
    } else {
        answer.button = is_file ? IDCANCEL : DefaultMessageBoxAnswer(record.flags);
    }

    // An IDOK without a path becomes IDCANCEL, and so does any other button. Without
    // OFN_ALLOWMULTISELECT just the first path is kept; a colour dialog's flags are 0, so it gets
    // exactly one, which ChooseColorDialog relies on.
    if (is_file) {
        if (answer.button != IDOK || answer.paths.empty()) {
            answer.button = IDCANCEL;
            answer.paths.clear();
        } else if (!(record.flags & OFN_ALLOWMULTISELECT)) {
            answer.paths.resize(1);
        }
    } else {
        answer.paths.clear();
    }
    record.answer = answer.button;
    record.paths = std::move(answer.paths);
    s.log.push_back(record);
    return true;
}

void AppendToDialogLogFile(const DialogRecord& record)
{
    const char* file = std::getenv("KOVA_DIALOG_LOG");
    if (!file || !*file)
        return;
    std::string line = record.kind == DialogKind::FileDialog    ? "FILE"
                       : record.kind == DialogKind::ColorDialog ? "COLOR"
                                                                : "MB";
    // A yes/no box answered with Yes gives the fields MB, 0, 4, IDYES, caption and text when its
    // owner is 0. Caption, text and paths are escaped because they may hold tabs or line breaks.
    line += "\t" + std::to_string(record.owner) + "\t" + std::to_string(record.flags) + "\t"
        + answer_name(record.answer) + "\t" + escape(record.caption) + "\t" + escape(record.text);
    for (const std::string& p : record.paths)
        line += "\t" + escape(p);
    line += "\n";
    // One write to an append-only descriptor, so that lines of several
    // processes sharing the log never interleave.
    int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // A log that cannot be opened is passed over in silence, and the dialog's answer stands.
    if (fd < 0)
        return;
    ssize_t n = write(fd, line.data(), line.size());
    if (n != static_cast<ssize_t>(line.size()))
        std::fprintf(stderr, "dialog log %s: short write\n", file);
    close(fd);
}

void ScriptDialogs(std::vector<DialogAnswer> answers)
{
    ScriptState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.scripted = true;
    // Keeps a later dialog from loading the environment's script over these answers.
    s.environment_read = true;
    s.answers.assign(std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.end()));
    s.responder = nullptr;
}

void ScriptDialogs(DialogResponder responder)
{
    ScriptState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.scripted = true;
    s.environment_read = true;
    s.answers.clear();
    // An empty function is allowed: with no queued answers either, each dialog then takes its
    // default.
    s.responder = std::move(responder);
}

void EndDialogScript()
{
    ScriptState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.scripted = false;
    // Ending a script also rules out the environment's one, even if no dialog has read it yet.
    s.environment_read = true;
    s.answers.clear();
    s.responder = nullptr;
}

std::vector<DialogRecord> TakeDialogLog()
{
    ScriptState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    // Hands over the records and empties the log under one lock, so a record added by another
    // thread lands either in this result or in the next.
    return std::exchange(s.log, {});
}

bool WriteDialogScriptFile(const std::string& path, const std::vector<DialogAnswer>& answers)
{
    std::ofstream out(path, std::ios::trunc);
    for (const DialogAnswer& a : answers) {
        out << answer_name(a.button);
        for (const std::string& p : a.paths)
            out << '\t' << escape(p);
        out << '\n';
    }
    // A stream's failure state sticks, so this one test covers a failed open and failed writes as
    // well as the flush.
    return static_cast<bool>(out.flush());
}

std::vector<DialogRecord> ReadDialogLogFile(const std::string& path)
{
    std::vector<DialogRecord> records;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f = split_fields(line);
        // The paths start at index 6, so a line with exactly six fields is a record without paths
        // and a shorter one is skipped.
        if (f.size() < 6)
            continue;
        DialogRecord r;
        r.kind = f[0] == "FILE"    ? DialogKind::FileDialog
                 : f[0] == "COLOR" ? DialogKind::ColorDialog
                                   : DialogKind::MessageBox;
        r.owner = static_cast<HWND>(std::strtoul(f[1].c_str(), nullptr, 10));
        r.flags = static_cast<UINT>(std::strtoul(f[2].c_str(), nullptr, 10));
        // An answer that cannot be parsed leaves the record's 0 in place.
        parse_answer(f[3], r.answer);
        r.caption = f[4];
        r.text = f[5];
        r.paths.assign(f.begin() + 6, f.end());
        records.push_back(std::move(r));
    }
    return records;
}
