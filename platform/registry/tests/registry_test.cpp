/*
 * Drives the registry calls through their public functions and checks return codes, returned data
 * and, in two tests, the exact bytes of registry.dat. Data is followed both ways: values set by
 * calls are compared with the saved text, and text written by hand is read back through calls. The
 * fixture supplies the private folders, the file path and two helpers that create keys and set
 * numbers. Handles from the helper belong to the test, which closes them itself.
 */
#include "kova/testsupport.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) { return kova::test::ReadFileBytes(p); }
void WriteFile(const fs::path& p, const std::string& bytes) { kova::test::WriteFileBytes(p, bytes); }

const BYTE* Bytes(const char* s) { return reinterpret_cast<const BYTE*>(s); }

// GoogleTest builds a new fixture object for each test, so folders_ and file_ are set up afresh
// and no test may count on keys left by another.
class RegistryTest : public ::testing::Test {
protected:
    // Opens the key with full access, creating it if needed. The check is an EXPECT because ASSERT
    // macros can't be used in a function that returns a value, so after a failure the test carries
    // on with whatever handle came back.
    HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                 disposition),
                  ERROR_SUCCESS);
        return key;
    }
    void SetDword(HKEY key, const char* name, DWORD v)
    {
        EXPECT_EQ(RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
    }
    // Must stay declared before file_: members are initialised in declaration order, and the path
    // of file_ is built from folders_.WinDir().
    kova::test::PrivateFolders folders_;
    fs::path file_ = fs::path(folders_.WinDir()) / "registry.dat";
};

// Pins the saved text byte for byte, so any change in spacing, digit case, key order or escaping
// fails here even if the calls could still read the result.
TEST_F(RegistryTest, FileFormIsExact)
{
    HKEY settings = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE\\KOVA\\Settings\\1");
    SetDword(settings, "VideoStandard", 1);
    SetDword(settings, "NumFrames", 0x20);
    const BYTE colours[] = {0xff, 0x00, 0x10};
    ASSERT_EQ(RegSetValueEx(settings, "CustomColors", 0, REG_BINARY, colours, 3), ERROR_SUCCESS);
    HKEY clsid = Create(HKEY_CLASSES_ROOT, "CLSID\\{9AC03CC0-C3FD-11D3-A378-0090CC009568}");
    // The length 17 is the 16 characters of the text, its two quotes included, plus the NUL. With
    // that single NUL at the end the value qualifies for the quoted form; a null name makes it the
    // default value, written as @.
    ASSERT_EQ(RegSetValueEx(clsid, nullptr, 0, REG_SZ, Bytes("KOVA \"Component\""), 17), ERROR_SUCCESS);
    HKEY empty = Create(HKEY_CURRENT_USER, "Software\\Empty");
    for (HKEY k : {settings, clsid, empty})
        RegCloseKey(k);
    // Keys come out in root order, classes root first, although the local machine key was created
    // first. Parents such as SOFTWARE and TIRVANE get no line of their own, while Software\Empty,
    // which has neither values nor subkeys, must get one or it would be lost. Values keep the
    // order in which they were set.
    EXPECT_EQ(ReadFile(file_), "KOVA Registry 1\n"
                               "[HKEY_CLASSES_ROOT\\CLSID\\{9AC03CC0-C3FD-11D3-A378-0090CC009568}]\n"
                               "@=\"KOVA \\\"Component\\\"\"\n"
                               "[HKEY_CURRENT_USER\\Software\\Empty]\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TIRVANE\\KOVA\\Settings\\1]\n"
                               "\"VideoStandard\"=dword:00000001\n"
                               "\"NumFrames\"=dword:00000020\n"
                               "\"CustomColors\"=hex(3):ff,00,10\n"
                               "End\n");
}

TEST_F(RegistryTest, HandBuiltFileReadsBack)
{
    // Holds forms that an editor might leave behind: a comment line starting with a semicolon and
    // a root name in lower case. The doubled backslashes are C++ escapes, so the file itself
    // contains \x0a as four characters.
    WriteFile(file_, "KOVA Registry 1\n"
                     "; written by hand\n"
                     "[hkey_local_machine\\SYSTEM\\CurrentControlSet\\Services\\kovakrnl\\Parameters]\n"
                     "\"NumFrames\"=dword:00000040\n"
                     "\"Odd \\\\ \\\"name\\\"\\x0a\"=hex(7):41,00,00\n"
                     "\"Text\"=\"line\\x0aテスト\"\n"
                     "\"Empty\"=hex(0):\n"
                     "End\n");
    HKEY params = nullptr;
    // The path differs in case from the file at every level, so this passes only if key lookup
    // ignores case.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "system\\currentcontrolset\\services\\KOVAKRNL\\parameters", 0,
                           KEY_READ, &params),
              ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegQueryValueEx(params, "numframes", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 0x40u);
    BYTE buf[64];
    size = sizeof buf;
    // The name is the decoded one: one backslash, plain quotes and a real newline in place of
    // \x0a.
    ASSERT_EQ(RegQueryValueEx(params, "Odd \\ \"name\"\n", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string("A\0\0", 3));
    size = sizeof buf;
    ASSERT_EQ(RegQueryValueEx(params, "Text", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // The 15 bytes are "line" (4), the newline (1), three Japanese characters of 3 bytes each in
    // UTF-8 (9), and the NUL that the quoted form implies but doesn't spell out.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), std::string("line\nテスト\0", 15));
    size = sizeof buf;
    // An empty list after hex(0): is a value that exists with no data, so the query succeeds with
    // size 0 instead of reporting a missing value.
    ASSERT_EQ(RegQueryValueEx(params, "Empty", nullptr, &type, buf, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_NONE);
    EXPECT_EQ(size, 0u);
    RegCloseKey(params);
}

// Stores data that doesn't fit the usual shape of its type and expects type, length and bytes back
// unchanged. A REG_SZ with an inner NUL or without a final one, and a REG_DWORD of 3 bytes, can't
// be expressed by the quoted or dword form without altering them.
TEST_F(RegistryTest, ValuesRoundTripExactly)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE\\LpxGui\\KeyFramePreset");
    struct Case {
        std::string name;
        DWORD type;
        // Data with NULs inside is built with an explicit length; from a plain literal the string
        // would stop at the first NUL.
        std::string data;
    } const cases[] = {
        {"ゆっくり", REG_BINARY, std::string(68, '\x01')},
        {"with\\backslash and \"quotes\"", REG_SZ, std::string("a\0b\0", 4)},
        {"no terminator", REG_SZ, "abc"},
        {"short dword", REG_DWORD, "\x01\x02\x03"},
        {"control\x01\x7f", REG_EXPAND_SZ, std::string("%TEMP%\0", 7)},
        {"empty", REG_BINARY, ""},
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueEx(key, c.name.c_str(), 0, c.type, Bytes(c.data.data()), static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE buf[128];
        // No case uses type 99, so a call that left the type unset would be noticed.
        DWORD type = 99, size = sizeof buf;
        ASSERT_EQ(RegQueryValueEx(key, c.name.c_str(), nullptr, &type, buf, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), c.data);
    }
    RegCloseKey(key);
}

TEST_F(RegistryTest, QueryBufferRules)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE\\vexlarin\\codec");
    SetDword(key, "CodecRange", 7);
    DWORD type = 0, size = 0;
    // A null buffer with a size pointer asks for the type and the needed size only, and counts as
    // success.
    EXPECT_EQ(RegQueryValueEx(key, "CodecRange", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, REG_DWORD);

    BYTE small[3] = {0xAA, 0xAA, 0xAA};
    size = sizeof small;
    // The buffer is one byte short of the 4 needed. The call reports the full size, so a caller
    // can retry with enough room, and the 0xAA filler shows that the first byte wasn't
    // overwritten.
    EXPECT_EQ(RegQueryValueEx(key, "CodecRange", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(small[0], 0xAA);

    DWORD value = 0;
    // A buffer without a size is refused, since the call couldn't know how much it may write.
    EXPECT_EQ(RegQueryValueEx(key, "CodecRange", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(key, "Missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    // A null name asks for the default value, which was never set on this key.
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, OpenCreateAndDisposition)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    DWORD disposition = 0;
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE\\KOVA\\Settings", &disposition));
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Same key in lower case and with one trailing backslash: it must be opened, not created a
    // second time.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "software\\tirvane\\kova\\settings\\", &disposition));
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // SOFTWARE\TIRVANE was never created by name; it exists because creating Settings made the
    // missing parents too.
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE", 0, KEY_READ, &key), ERROR_SUCCESS);
    HKEY child = nullptr;
    ASSERT_EQ(RegOpenKeyEx(key, "Kova\\SETTINGS", 0, KEY_READ, &child), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(key);

    // A leading or doubled backslash produces an empty key name, and the newline is a control
    // byte. These are reported as bad names, distinct from a well-formed path that isn't there.
    for (const char* bad : {"\\SOFTWARE", "SOFTWARE\\\\TIRVANE", "bad\nname"})
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, bad, 0, KEY_READ, &key), ERROR_BADKEY) << bad;
}

TEST_F(RegistryTest, EnumerationOrderAndSizes)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Test");
    // Created out of order, so the sorted list below can't simply be the order of creation.
    for (const char* sub : {"beta", "Alpha", "gamma"})
        RegCloseKey(Create(key, sub));
    SetDword(key, "zeta", 1);
    SetDword(key, "Eta", 2);
    SetDword(key, "zeta", 3); // replacing keeps the place

    std::vector<std::string> keys;
    char name[32];
    for (DWORD i = 0;; ++i) {
        // Reset on every pass: the call replaces the buffer capacity with the name's length
        // without its NUL, and a later, longer name would otherwise be refused.
        DWORD size = sizeof name;
        LSTATUS r = RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        EXPECT_EQ(size, std::strlen(name));
        keys.emplace_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "gamma"}));

    DWORD size = 5; // "gamma" needs 6 with its NUL
    EXPECT_EQ(RegEnumKeyEx(key, 2, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(size, 5u);

    DWORD nameSize = sizeof name, type = 0, value = 0, dataSize = sizeof value;
    ASSERT_EQ(RegEnumValue(key, 0, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(&value), &dataSize),
              ERROR_SUCCESS);
    // Values are listed in the order first set, unlike subkeys: zeta stays ahead of Eta, and its
    // second write changed the data to 3 without moving it.
    EXPECT_STREQ(name, "zeta");
    EXPECT_EQ(nameSize, 4u);
    EXPECT_EQ(value, 3u);
    nameSize = sizeof name;
    // Room for 2 of the 4 data bytes: the name is still delivered and dataSize is raised to the
    // size needed.
    dataSize = 2;
    EXPECT_EQ(RegEnumValue(key, 1, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(&value), &dataSize),
              ERROR_MORE_DATA);
    EXPECT_STREQ(name, "Eta");
    EXPECT_EQ(dataSize, 4u);
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 2, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingValuesAndKeys)
{
    const char* clsid = "CLSID\\{9AC03CC0-C3FD-11D3-A378-0090CC009568}";
    HKEY server = Create(HKEY_CLASSES_ROOT, std::string(clsid).append("\\InprocServer32").c_str());
    RegCloseKey(server);
    // Deletion isn't recursive, so keys have to be removed from the leaf upwards.
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, clsid), ERROR_ACCESS_DENIED) << "it still has a subkey";
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, std::string(clsid).append("\\inprocserver32").c_str()), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, clsid), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, clsid), ERROR_FILE_NOT_FOUND);
    // An empty path would mean the root itself, which can't be deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ""), ERROR_INVALID_PARAMETER);

    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE\\LpxGui\\KeyFramePreset");
    SetDword(key, "mine", 1);
    EXPECT_EQ(RegDeleteValue(key, "MINE"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValue(key, "mine"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueEx(key, "mine", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, HandlesAndAccess)
{
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE"));
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    DWORD v = 1;
    // Rights are fixed when the handle is opened: KEY_READ blocks setting, deleting and creating
    // below it, whatever the key itself allows.
    EXPECT_EQ(RegSetValueEx(readOnly, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(readOnly, "x"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyEx(readOnly, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueEx(readOnly, "x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    // Closing a predefined root is accepted, and the root remains usable, as the calls below show.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    HKEY doomed = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE\\Gone");
    ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE\\Gone"), ERROR_SUCCESS);
    // Deleting a key doesn't close handles to it. The handle is still recognised, so the error
    // tells of a deleted key, not of an invalid handle, and it still has to be closed.
    EXPECT_EQ(RegSetValueEx(doomed, "x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_KEY_DELETED);
    RegCloseKey(doomed);
}

// A file that can't be read in full must stop reads and writes alike and keep its bytes, because
// saving over it would destroy whatever could still be recovered.
TEST_F(RegistryTest, DamagedFileIsReportedAndKept)
{
    const std::string good = "KOVA Registry 1\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\"A\"=dword:00000001\nEnd\n";
    // The offsets follow from the text of good: the last 4 bytes are "End" and its newline, the
    // first 16 are the header line with its newline, and 40 bytes end after "\SOFT" in the key
    // line.
    const std::string damaged[] = {
        "",
        good.substr(0, good.size() - 4),                                      // no "End"
        good.substr(0, 40),                                                   // cut inside a line
        "KOVA Registry 2\n" + good.substr(16),                                // unknown form
        "KOVA Registry 1\n[HKEY_NOWHERE\\X]\nEnd\n",                          // unknown root
        "KOVA Registry 1\n\"A\"=dword:00000001\nEnd\n",                       // value without key
        "KOVA Registry 1\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:0001\nEnd\n",  // short dword
        "KOVA Registry 1\n[HKEY_LOCAL_MACHINE\\X]\n\"A\"=hex(3):1,2\nEnd\n",  // bad hex
        "KOVA Registry 1\n[HKEY_LOCAL_MACHINE\\X]\n\"A=\"x\"\nEnd\n",         // bad quoting
        "KOVA Registry 1\n[HKEY_LOCAL_MACHINE\\\\X]\nEnd\n",                  // empty key name
        "KOVA Registry 1\r\n[HKEY_LOCAL_MACHINE\\X]\r\nEnd\r\n",              // line ends changed
    };
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        WriteFile(file_, bytes);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_BADDB);
        EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 nullptr),
                  ERROR_BADDB);
        DWORD v = 5;
        // Writes straight to the root handle, which needs no earlier open, so the set call has to
        // detect the damage by itself.
        EXPECT_EQ(RegSetValueEx(HKEY_LOCAL_MACHINE, "B", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_BADDB);
        EXPECT_EQ(ReadFile(file_), bytes);
    }
    // Putting a sound file back is enough for the next open to succeed, so the failure mustn't be
    // remembered between calls.
    WriteFile(file_, good);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Two writers add 100 values each to one key. Their names don't overlap, so all 200 must be there
// afterwards; a writer that saved a tree it had read before the other's change would drop some.
TEST_F(RegistryTest, ProcessesSeeEachOthersChangesAndLoseNone)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\TIRVANE\\KOVA\\Settings");
    constexpr int kValues = 100;
    // Writer 1 at step 7 sets "P1V7" to 7; the check below rebuilds the same names.
    auto nameOf = [](int p, int i) { return "P" + std::to_string(p) + "V" + std::to_string(i); };
    EXPECT_TRUE(kova::test::RunRacingWriters(2, kValues, [&](int p, int i) {
        auto v = static_cast<DWORD>(i);
        return RegSetValueEx(key, nameOf(p, i).c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4) == ERROR_SUCCESS;
    }));
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = nameOf(p, i);
            DWORD v = 0, size = 4;
            ASSERT_EQ(RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size),
                      ERROR_SUCCESS)
                << name;
            EXPECT_EQ(v, static_cast<DWORD>(i));
        }
    }
    RegCloseKey(key);
}

} // namespace
