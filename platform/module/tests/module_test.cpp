/*
 * Checks name mapping, symbol lookup, path queries and folder listing against real libraries on
 * disk. The fixture loads two plug-ins from a folder beside the test program, and its tests use
 * those handles; the other tests call the functions without it. The build has to place the
 * plug-ins in that folder, name the program test_platform_module and have KOVA_LIB_DIR name the
 * folder of the shared libraries. Where an error code is checked after a failure, the last error
 * is usually reset first so that an older value cannot pass.
 */
#include "platform/module.h"

#include "platform/fs.h"
#include "platform/lasterror.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const char* kPlugins = "ModuleTestPlugins";

using ControlFn = int (*)(int, int, void*);

// Gives an empty string if the variable is not set; the path comparisons that use it then fail
// instead of crashing on a null pointer.
std::string lib_dir()
{
    const char* d = std::getenv("KOVA_LIB_DIR");
    return d ? d : "";
}

class PluginTest : public ::testing::Test {
protected:
    // Takes the plug-ins from the listing, so the fixture depends on ListPluginLibraries returning
    // full paths that LoadLibrary accepts.
    void SetUp() override
    {
        auto libs = ListPluginLibraries(kPlugins);
        // Stops here unless there are exactly two, because the next lines index the list.
        ASSERT_EQ(libs.size(), 2u);
        entry_path_ = libs[0];
        noentry_path_ = libs[1];
        entry_ = LoadLibrary(entry_path_.c_str());
        noentry_ = LoadLibrary(noentry_path_.c_str());
        ASSERT_NE(entry_, nullptr);
        ASSERT_NE(noentry_, nullptr);
    }
    // Also runs when an assertion in SetUp has failed, so either handle may still be null.
    void TearDown() override
    {
        if (entry_)
            FreeLibrary(entry_);
        if (noentry_)
            FreeLibrary(noentry_);
    }
    std::string entry_path_, noentry_path_;
    HMODULE entry_ = nullptr;
    HMODULE noentry_ = nullptr;
};

} // namespace

// The order is by full path: both names begin with "libmoduletest_", and "entry" sorts before
// "noentry".
TEST_F(PluginTest, FolderListsItsLibrariesInNameOrder)
{
    std::string folder = ProgramFolder() + kPlugins + "/";
    EXPECT_EQ(entry_path_, folder + "libmoduletest_entry.so");
    EXPECT_EQ(noentry_path_, folder + "libmoduletest_noentry.so");
}

TEST_F(PluginTest, DecoratedNamesFindThePlainExport)
{
    // The refused names cover a suffix without digits, one with a letter, a suffix without the
    // leading underscore, a symbol that does not exist, and an underscore alone.
    struct Case {
        const char* name;
        bool found;
    } cases[] = {
        { "_FunctionControl@12", true },
        { "FunctionControl", true },
        { "_FunctionControl", true },
        { "_FunctionControl@", false },
        { "_FunctionControl@1x", false },
        { "FunctionControl@12", false },
        { "_Missing@12", false },
        { "_", false },
    };
    for (const Case& c : cases) {
        SetLastError(0);
        FARPROC p = GetProcAddress(entry_, c.name);
        EXPECT_EQ(p != nullptr, c.found) << c.name;
        // Calling the function shows that the address belongs to the expected export and not
        // merely that it is non-null.
        if (p)
            EXPECT_EQ(reinterpret_cast<ControlFn>(p)(2, 30, nullptr), 3002) << c.name;
        else
            EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << c.name;
    }
}

TEST_F(PluginTest, ExportsOfADependencyAreNotTheLibrarys)
{
    // First shows that the handle does find the library's own export, so the null results after it
    // are not due to a bad handle.
    EXPECT_NE(GetProcAddress(noentry_, "OnlyHere"), nullptr);
    EXPECT_EQ(GetProcAddress(noentry_, "_FunctionControl@12"), nullptr);
    // The ordinal table is itself looked up as an exported symbol, so the same rule has to hold
    // for it.
    EXPECT_EQ(GetProcAddress(noentry_, WORD(1)), nullptr);
}

TEST_F(PluginTest, OrdinalsComeFromTheLibrarysTable)
{
    FARPROC one = GetProcAddress(entry_, WORD(1));
    ASSERT_NE(one, nullptr);
    // The name and ordinal 1 have to lead to the same address.
    EXPECT_EQ(one, GetProcAddress(entry_, "FunctionControl"));
    FARPROC seven = GetProcAddress(entry_, WORD(7));
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(reinterpret_cast<int (*)()>(seven)(), 7);
    SetLastError(0);
    // Ordinal 3 runs through the whole table without a match, while ordinal 0 is the end mark and
    // is refused without a search.
    EXPECT_EQ(GetProcAddress(entry_, WORD(3)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(GetProcAddress(entry_, WORD(0)), nullptr);
}

TEST_F(PluginTest, WindowsStyleNameInPluginFolderIsTheSameLibrary)
{
    // Covers both separators and both cases of the file name. The folder is spelled exactly, since
    // its case is not changed.
    for (const char* name : { "ModuleTestPlugins\\moduletest_entry.dll", "ModuleTestPlugins/MODULETEST_ENTRY.DLL" }) {
        HMODULE again = LoadLibrary(name);
        EXPECT_EQ(again, entry_) << name;
        // The second load raised the library's count, so it is given back here and the fixture's
        // own handle stays valid.
        if (again)
            FreeLibrary(again);
    }
}

TEST_F(PluginTest, ModuleFileNames)
{
    char buf[PATH_MAX];
    DWORD n = GetModuleFileName(entry_, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), entry_path_);
    EXPECT_EQ(n, entry_path_.size());

    n = GetModuleFileName(nullptr, buf, sizeof buf);
    // A null module means the running program, so this holds only under that program name.
    EXPECT_EQ(std::string(buf), ProgramFolder() + "test_platform_module");

    // Eight bytes leave room for seven characters and the terminator, and the returned value is
    // the buffer size, not the length of the path.
    char small[8];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(std::string(small), std::string(buf).substr(0, 7));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

// What a library finds its own folder by: the file its code was loaded from.
TEST_F(PluginTest, LibraryFileOfCodeIsTheFileThatHoldsIt)
{
    EXPECT_EQ(LibraryFileOf(reinterpret_cast<const void*>(GetProcAddress(entry_, "FunctionControl"))), entry_path_);
    // ListPluginLibraries stands for any code inside the module library; its address has to lead
    // to that library's file and not to the test program.
    EXPECT_EQ(LibraryFileOf(reinterpret_cast<const void*>(&ListPluginLibraries)), lib_dir() + "/libplatform_module.so");
    EXPECT_EQ(LibraryFileOf(nullptr), "");
}

TEST(LoadLibrary, OurSharedLibrariesLoadByBareName)
{
    // Becomes "libplatform_base.so", which is found in the second place a bare name may come from,
    // the folder of the shared libraries.
    HMODULE m = LoadLibrary("PLATFORM_BASE.DLL");
    ASSERT_NE(m, nullptr);
    char buf[PATH_MAX];
    ASSERT_GT(GetModuleFileName(m, buf, sizeof buf), 0u);
    EXPECT_EQ(std::string(buf), lib_dir() + "/libplatform_base.so");
    // The compiler's mangled name for GetLastError() also begins with an underscore; it is found
    // because the exact name is tried before the underscore is removed.
    EXPECT_NE(GetProcAddress(m, "_Z12GetLastErrorv"), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
}

TEST(LoadLibrary, RefusesPathsOutsideItsFolders)
{
    std::string program = ProgramFolder();
    // Some of these lead back to a real library in an allowed folder, yet are refused for their
    // "..". Others are too deep, lie in a foreign folder, or are empty.
    std::string outside[] = {
        "../x",
        "..\\x.dll",
        "ModuleTestPlugins/../../lib/libplatform_base.so",
        "a/b/c.dll",
        "/usr/lib/x86_64-linux-gnu/libc.so.6",
        "/tmp/libx.so",
        program + "../lib/libplatform_base.so",
        program + "ModuleTestPlugins/../ModuleTestPlugins/libmoduletest_entry.so",
        program + "ModuleTestPlugins/deeper/libx.so",
        "",
    };
    for (const std::string& name : outside) {
        SetLastError(0);
        EXPECT_EQ(LoadLibrary(name.c_str()), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << name;
    }
}

TEST(LoadLibrary, NeverSearchesTheCurrentFolder)
{
    char old[PATH_MAX];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    // Moves into the folder that does hold the plug-in, so a search of the current folder would
    // find it.
    ASSERT_EQ(chdir((ProgramFolder() + kPlugins).c_str()), 0);
    SetLastError(0);
    HMODULE m = LoadLibrary("moduletest_entry.dll");
    // Goes back before the result is checked, so that a failed check does not leave later tests in
    // the wrong folder.
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(m, nullptr);
    // The bare name itself is acceptable, so the error is a missing library and not a refused
    // name.
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(ListPluginLibraries, OnlyPlainFolderNamesBesideTheProgram)
{
    EXPECT_TRUE(ListPluginLibraries("..").empty());
    EXPECT_TRUE(ListPluginLibraries("").empty());
    EXPECT_TRUE(ListPluginLibraries("../lib").empty());
    EXPECT_TRUE(ListPluginLibraries("NoSuchPluginFolder").empty());
    // A trailing separator is trimmed, so this names the same folder as without it.
    EXPECT_EQ(ListPluginLibraries("ModuleTestPlugins\\").size(), 2u);
}

TEST(LoadLibrary, FailureSaysWhy)
{
    const std::string folder = ProgramFolder() + "ModuleTestBroken";
    std::filesystem::create_directories(folder);
    // A regular file without an ELF header gets past the file check and fails in the loader
    // itself. The temporary stream closes at the end of this statement, so the content is on disk
    // before the load.
    std::ofstream(folder + "/libbroken.so") << std::string(128, 'x');
    const struct {
        const char* name;
        std::string why;
    } cases[] = {
        {"ModuleTestBroken/libbroken.so", "invalid ELF header"},
        {"ModuleTestBroken/libmissing.so", "no such library"},
        {"../x.so", "not a library name in the program's folders"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadLibrary(c.name), nullptr) << c.name;
        // Searches for a part of the text, since the loader puts more around its message, such as
        // the file's path.
        EXPECT_NE(LoadLibraryFailure().find(c.why), std::string::npos) << c.name << ": " << LoadLibraryFailure();
    }
}

TEST(LibraryExists, LooksWhereLoadingLooksWithoutLoading)
{
    // The same bare name that LoadLibrary accepts, found in the shared libraries' folder after
    // mapping.
    EXPECT_TRUE(LibraryExists("PLATFORM_BASE.DLL"));
    EXPECT_FALSE(LibraryExists("no_such_library.dll"));
    // Refused for its "..", whether or not a file lies there.
    EXPECT_FALSE(LibraryExists("../lib/platform_base.dll"));
    EXPECT_FALSE(LibraryExists(""));
}
