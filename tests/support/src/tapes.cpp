// Test tapes from mkdvtape, made once per set of options. A sanitized
// mkdvtape spends seconds on each tape and most tests ask for one of a few
// tapes, so with KOVA_TAPE_CACHE set (kova_add_test sets it to a folder of
// the build) each distinct tape is made once and copied for every test.
#include "kova/testsupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace kova::test {

namespace {

namespace fs = std::filesystem;

constexpr auto kMakeTimeout = std::chrono::seconds(120);

int RunMaker(const std::vector<std::string>& args)
{
    ChildProcess maker = ChildProcess::Spawn("mkdvtape", args);
    int code = -1;
    if (!maker.Wait(kMakeTimeout, &code))
        return -1;
    return code;
}

// A new mkdvtape makes other tapes: the cache holds one folder per build of
// the program, named by its size and time, and drops the older ones.
std::string CacheFolder(const std::string& root)
{
    struct stat program {};
    if (::stat((BinDir() + "/mkdvtape").c_str(), &program) != 0)
        return {};
    const std::string stamp = std::to_string(program.st_size) + "-" + std::to_string(program.st_mtim.tv_sec) + "." +
                              std::to_string(program.st_mtim.tv_nsec);
    const fs::path folder = fs::path(root) / stamp;
    std::error_code error;
    if (!fs::exists(folder, error)) {
        for (const auto& entry : fs::directory_iterator(root, error))
            if (entry.path().filename() != stamp)
                fs::remove_all(entry.path(), error);
        fs::create_directories(folder, error);
    }
    return fs::is_directory(folder, error) ? folder.string() : std::string();
}

} // namespace

int MakeDvTape(const std::vector<std::string>& args)
{
    const auto out = std::find(args.begin(), args.end(), "--out");
    const char* root = std::getenv("KOVA_TAPE_CACHE");
    if (out == args.end() || out + 1 == args.end() || !root || !*root)
        return RunMaker(args);
    const std::string folder = CacheFolder(root);
    if (folder.empty())
        return RunMaker(args);

    std::string key;
    for (auto a = args.begin(); a != args.end(); ++a)
        if (a != out && a != out + 1)
            key += *a + '\n';
    const std::string cached = folder + "/" + std::to_string(std::hash<std::string>{}(key)) + ".dv";
    std::error_code error;
    if (!fs::exists(cached, error)) {
        // Made under a name of this process and renamed, so that a test
        // running beside this one never copies half a tape.
        const std::string partial = cached + "." + std::to_string(::getpid());
        std::vector<std::string> making = args;
        making[static_cast<std::size_t>(out - args.begin()) + 1] = partial;
        const int code = RunMaker(making);
        if (code != 0) {
            fs::remove(partial, error);
            return code;
        }
        fs::rename(partial, cached, error);
        if (error)
            return RunMaker(args);
    }
    // A copy: tests record onto their tapes.
    fs::copy_file(cached, *(out + 1), fs::copy_options::overwrite_existing, error);
    return error ? RunMaker(args) : 0;
}

} // namespace kova::test
