/*
 * Tests identifiers, reference counting, the factory base and the way from a registration to a
 * live object. The first tests use small local classes and need no registry. The ComRegistryTest
 * cases register a class, create it through CoCreateInstance from a separate test library, and
 * read that library's own counters to see what is still alive or locked. Out-pointers often start
 * non-null, so that a null afterwards proves the call cleared them.
 */
#include "kova/testsupport.h"
#include "platform/com.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "testserver.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr CLSID kKovaClass = {0x9AC03CC0, 0xC3FD, 0x11D3, {0xA3, 0x78, 0x00, 0x90, 0xCC, 0x00, 0x95, 0x68}};

TEST(Guid, LayoutIsTheSixteenByteRecord)
{
    // 4 + 2 + 2 + 8 bytes: the record has no padding.
    EXPECT_EQ(sizeof(GUID), 16u);
    EXPECT_EQ(offsetof(GUID, Data2), 4u);
    EXPECT_EQ(offsetof(GUID, Data3), 6u);
    EXPECT_EQ(offsetof(GUID, Data4), 8u);
}

TEST(Guid, FormatAndParse)
{
    char text[kGuidStringSize];
    ASSERT_EQ(StringFromGUID2(kKovaClass, text, sizeof text), kGuidStringSize);
    EXPECT_STREQ(text, "{9AC03CC0-C3FD-11D3-A378-0090CC009568}");
    // One byte short gives 0 rather than a cut-off text.
    EXPECT_EQ(StringFromGUID2(kKovaClass, text, kGuidStringSize - 1), 0);

    // The bad texts each break one rule: a missing brace, an extra character, a hyphen moved from
    // position 24 to 25 with the length still 38, a digit that is not hex, and a wrong separator.
    struct Case {
        const char* text;
        HRESULT result;
    } const cases[] = {
        {"{9AC03CC0-C3FD-11D3-A378-0090CC009568}", S_OK},
        {"{9ac03cc0-c3fd-11d3-a378-0090cc009568}", S_OK},
        {"9AC03CC0-C3FD-11D3-A378-0090CC009568", CO_E_CLASSSTRING},
        {"{9AC03CC0-C3FD-11D3-A378-0090CC009568", CO_E_CLASSSTRING},
        {"{9AC03CC0-C3FD-11D3-A378-0090CC009568}x", CO_E_CLASSSTRING},
        {"{9AC03CC0-C3FD-11D3-A3780-090CC009568}", CO_E_CLASSSTRING},
        {"{9AC03CC0-C3FD-11D3-A378-0090CC00956G}", CO_E_CLASSSTRING},
        {"{9AC03CC0+C3FD-11D3-A378-0090CC009568}", CO_E_CLASSSTRING},
        {"", CO_E_CLASSSTRING},
    };
    for (const Case& c : cases) {
        // Starts as another identifier, so a failed parse that leaves it untouched cannot compare
        // equal to kKovaClass.
        CLSID parsed = IID_IUnknown;
        EXPECT_EQ(CLSIDFromString(c.text, &parsed), c.result) << c.text;
        EXPECT_EQ(parsed == kKovaClass, c.result == S_OK) << c.text;
    }
}

TEST(Guid, Comparison)
{
    CLSID other = kKovaClass;
    EXPECT_TRUE(IsEqualCLSID(other, kKovaClass));
    // Changes only the last bit of the last byte, so a comparison that stopped early would still
    // call them equal.
    other.Data4[7] ^= 1;
    EXPECT_FALSE(IsEqualCLSID(other, kKovaClass));
    EXPECT_TRUE(kKovaClass < other || other < kKovaClass);
    EXPECT_FALSE(kKovaClass < kKovaClass);
    EXPECT_TRUE(IID_IUnknown < IID_IClassFactory);
}

// An object that says when it goes.
class Probe : public ComObject<IUnknown> {
public:
    explicit Probe(bool& gone) : gone_(gone) {}
    // Runs when the last Release deletes the object; the flag lives outside, so it can be read
    // afterwards and must outlive the probe.
    ~Probe() override { gone_ = true; }

protected:
    void* FindInterface(REFIID riid) override { return riid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr; }

private:
    bool& gone_;
};

TEST(ComObject, ReferenceCountingAcrossThreads)
{
    bool gone = false;
    auto* probe = new Probe(gone);
    std::vector<std::thread> threads;
    // Each thread pairs its calls, and the creator's reference keeps the count at 1 or more, so no
    // thread can delete the probe. A lost update would show in the exact counts checked after the
    // joins.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([probe] {
            for (int i = 0; i < 20000; ++i) {
                probe->AddRef();
                probe->Release();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(gone);
    EXPECT_EQ(probe->AddRef(), 2u);
    EXPECT_EQ(probe->Release(), 1u);

    void* out = probe;
    EXPECT_EQ(probe->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(probe->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<IUnknown*>(probe));
    // The successful query made the count 2; this gives back one reference and the next call the
    // creator's, which deletes the probe.
    EXPECT_EQ(probe->Release(), 1u);
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_TRUE(gone);
}

// A factory that makes nothing and counts how often it was asked, which shows whether
// CreateInstance got as far as CreateObject.
class RecordingFactory : public ClassFactory {
public:
    explicit RecordingFactory(std::atomic<LONG>& locks) : ClassFactory(locks) {}
    int made = 0;

protected:
    HRESULT CreateObject(REFIID, void** object) override
    {
        ++made;
        *object = nullptr;
        return E_NOINTERFACE;
    }
};

TEST(ClassFactory, RefusesAggregationAndCountsLocks)
{
    std::atomic<LONG> locks{0};
    auto* factory = new RecordingFactory(locks);
    bool outerGone = false;
    auto* outer = new Probe(outerGone);
    void* object = factory;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // The refusal came before CreateObject was called.
    EXPECT_EQ(factory->made, 0);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), E_NOINTERFACE);
    EXPECT_EQ(factory->made, 1);

    factory->LockServer(TRUE);
    factory->LockServer(TRUE);
    factory->LockServer(FALSE);
    // Two locks and one unlock leave 1, kept in the caller's counter and not in the factory.
    EXPECT_EQ(locks.load(), 1);

    void* asFactory = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IClassFactory, &asFactory), S_OK);
    EXPECT_EQ(asFactory, static_cast<IClassFactory*>(factory));
    // Two references are held here, the creator's and the one from QueryInterface.
    factory->Release();
    factory->Release();
    outer->Release();
    EXPECT_TRUE(outerGone);
}

class ComRegistryTest : public ::testing::Test {
protected:
    // Reads a key's default value from HKEY_CLASSES_ROOT. Failures come back as text in
    // parentheses, so an EXPECT_EQ shows which step went wrong.
    std::string DefaultValue(const std::string& path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "(no key)";
        char buf[512] = {};
        DWORD type = 0, size = sizeof buf;
        LSTATUS r = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        RegCloseKey(key);
        // The final NUL must be part of the stored size, so this also checks that registration
        // writes it.
        if (r != ERROR_SUCCESS || type != REG_SZ || size == 0 || buf[size - 1] != '\0')
            return "(no string)";
        return buf;
    }
    // A member of the fixture, which gtest builds anew for each test.
    kova::test::PrivateFolders folders_;
};

TEST_F(ComRegistryTest, RegisterAndUnregister)
{
    ASSERT_EQ(RegisterInprocServer(kKovaClass, "KOVA Component", "/opt/kova/libkovacore.so"), S_OK);
    const std::string key = "CLSID\\{9AC03CC0-C3FD-11D3-A378-0090CC009568}";
    EXPECT_EQ(DefaultValue(key), "KOVA Component");
    EXPECT_EQ(DefaultValue(key + "\\InprocServer32"), "/opt/kova/libkovacore.so");

    EXPECT_EQ(UnregisterInprocServer(kKovaClass), S_OK);
    EXPECT_EQ(DefaultValue(key), "(no key)");
    // Nothing is left to delete, so a second call is an error and not a silent success.
    EXPECT_EQ(UnregisterInprocServer(kKovaClass), SELFREG_E_CLASS);
}

TEST_F(ComRegistryTest, RegistrationFailsOnADamagedRegistry)
{
    std::string damaged = "KOVA Registry 1\n[HKEY_CLASSES_ROOT\\CLSID]\n";
    FILE* f = std::fopen(RegistryFilePath().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(damaged.data(), 1, damaged.size(), f);
    std::fclose(f);
    // The same damaged file gives two codes: registration reports any failed write as
    // SELFREG_E_CLASS, while the lookup tells an unreadable registry from a class that is not
    // registered.
    EXPECT_EQ(RegisterInprocServer(kKovaClass, "KOVA Component", "kovacore"), SELFREG_E_CLASS);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kKovaClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_READREGDB);
}

// Finds a function of the test server by name, or null. Loading it again reaches the copy already
// in the process, so the counters read are those of the objects under test. The cast checks
// nothing: F must be the function's true type.
template <class F> F ServerFunction(const char* name)
{
    HMODULE server = LoadLibrary("comtest_server");
    return server ? reinterpret_cast<F>(GetProcAddress(server, name)) : nullptr;
}

TEST_F(ComRegistryTest, CreatesRegisteredClassFromItsLibrary)
{
    // Points at itself only to be non-null before the call.
    void* object = &object;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(RegisterInprocServer(CLSID_TestCounter, "Test counter", "comtest_server"), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCounter, &object), S_OK);
    auto* counter = static_cast<ITestCounter*>(object);
    EXPECT_EQ(counter->Add(5), 5);
    // 5 + 2 = 7: both calls reached the same object and its total.
    EXPECT_EQ(counter->Add(2), 7);

    auto live = ServerFunction<LONG (*)()>("TestServerLiveObjects");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live(), 1);
    // 0 left means the caller held the only reference, so creation kept none back.
    EXPECT_EQ(counter->Release(), 0u);
    EXPECT_EQ(live(), 0);

    // The server makes a counter before the query fails; the live count of 0 checked further down
    // shows that it was deleted again.
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    bool gone = false;
    auto* outer = new Probe(gone);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, outer, CLSCTX_INPROC_SERVER, IID_ITestCounter, &object),
              CLASS_E_NOAGGREGATION);
    outer->Release();
    EXPECT_EQ(live(), 0);

    void* factoryPointer = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_TestCounter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &factoryPointer),
              S_OK);
    auto* factory = static_cast<IClassFactory*>(factoryPointer);
    // Counted inside the server's library, so it has to be read through an exported function.
    factory->LockServer(TRUE);
    auto locks = ServerFunction<LONG (*)()>("TestServerLocks");
    ASSERT_NE(locks, nullptr);
    EXPECT_EQ(locks(), 1);
    factory->LockServer(FALSE);
    EXPECT_EQ(locks(), 0);
    factory->Release();
}

TEST_F(ComRegistryTest, FullPathInTheLibraryFolderLoads)
{
    std::string path = kova::test::LibDir() + "/libcomtest_server.so";
    // Registers the file itself, where the other tests give a bare name.
    ASSERT_EQ(RegisterInprocServer(CLSID_TestCounter, "Test counter", path.c_str()), S_OK);
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), S_OK);
    static_cast<IUnknown*>(object)->Release();
}

TEST_F(ComRegistryTest, LibrariesThatDoNotServeAreRefused)
{
    struct Case {
        std::string library;
        HRESULT result;
    } const cases[] = {
        {"no_such_server", CO_E_DLLNOTFOUND},
        {folders_.Path("libcomtest_server.so"), CO_E_DLLNOTFOUND}, // outside our folders
        {"platform_base", CO_E_ERRORINDLL},                           // loads, serves nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        // Registering again replaces the library of the case before, so no unregistering is needed
        // between cases.
        ASSERT_EQ(RegisterInprocServer(CLSID_TestCounter, "Test counter", c.library.c_str()), S_OK);
        void* object = &object;
        EXPECT_EQ(CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), c.result);
        EXPECT_EQ(object, nullptr);
    }
}

} // namespace
