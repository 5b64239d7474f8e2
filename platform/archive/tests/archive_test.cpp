/*
 * Pins the archive's byte format and its failure causes: values are stored to memory or disk and
 * compared with bytes written out by hand, and such bytes are then loaded back. Because the
 * expected bytes do not come from the store code, a mistake made alike in both directions still
 * shows. LoadCause turns a load into the cause of its exception, and ExpectEveryCutFails repeats
 * that load over each shorter prefix. ReadList collects the objects of a stored list and gives
 * each a single owner, while a count of live CTestEntry objects shows whether an interrupted read
 * left one behind.
 */
#include "kova/testsupport.h"
#include "platform/archive.h"
#include "platform/archivestream.h"
#include "platform/object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using Bytes = std::vector<BYTE>;

// A record of the shape tape index lists hold: one DWORD, schema 2.
class CTestEntry : public CObject {
    DECLARE_SERIAL(CTestEntry)
public:
    // Loading makes an object with this constructor before Serialize fills it, so it has to count
    // as well.
    CTestEntry() { ++alive; }
    explicit CTestEntry(DWORD v) : value(v) { ++alive; }
    ~CTestEntry() override { --alive; }
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << value;
        else
            ar >> value;
    }
    DWORD value = 0;
    // Objects now in existence. Equal counts before and after a run of reads mean that each entry
    // made was also destroyed.
    static int alive;
};
int CTestEntry::alive = 0;
// The schema goes into the stream with the class name: it is the 0x02, 0x00 before the name length
// in the byte lists below. Changing it here breaks those lists.
IMPLEMENT_SERIAL(CTestEntry, CObject, 2)

class COther : public CObject {
    DECLARE_SERIAL(COther)
public:
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << text;
        else
            ar >> text;
    }
    std::string text;
};
IMPLEMENT_SERIAL(COther, CObject, 1)

// Creatable, but not meant for archives.
class CNotArchived : public CObject {
    DECLARE_DYNCREATE(CNotArchived)
};
// No schema is given, so the class can be created by name but has nothing to match on load; the
// malformed table gives it the schema field 0xFFFF.
IMPLEMENT_DYNCREATE(CNotArchived, CObject)

namespace {

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The characters alone, without a length or a terminating zero; callers put the length bytes in
// front.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Runs read over bytes; the cause of the archive exception, or none.
CArchiveException::Cause LoadCause(const Bytes& bytes, const std::function<void(CArchive&)>& read)
{
    MemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    // Only an archive exception becomes a cause; an exception of another type passes on to the
    // caller.
    try {
        read(ar);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    // This says that nothing was thrown, not that all bytes were used: reading 3 of 70000 bytes
    // also ends here.
    return CArchiveException::none;
}

// Every proper prefix of bytes must fail to read with endOfFile.
void ExpectEveryCutFails(const Bytes& bytes, const std::function<void(CArchive&)>& read)
{
    // The count starts at 0 and stops before the full size, so empty input must fail and the whole
    // input is not tried. The callback has to need the last byte, or a long enough cut would
    // succeed.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(LoadCause(cut, read), CArchiveException::endOfFile) << "cut to " << n << " bytes";
    }
}

// One scalar type with its stored form. The same bytes serve as the expected result of write and
// as the input of readAndCheck.
struct ScalarCase {
    const char* name;
    std::function<void(CArchive&)> write;
    Bytes bytes;
    std::function<void(CArchive&)> readAndCheck;
};

TEST(Archive, ScalarsTable)
{
    // All values are stored low byte first. Negative ones are two's complement: -3 as a short is
    // 0xFFFD, stored FD FF. Floating values are their IEEE bits: 1.5f is 0x3FC00000, stored 00 00
    // C0 3F.
    const ScalarCase cases[] = {
        {"BYTE", [](CArchive& ar) { ar << BYTE{0xAB}; }, {0xAB},
         [](CArchive& ar) { BYTE v; ar >> v; EXPECT_EQ(v, 0xAB); }},
        {"char", [](CArchive& ar) { ar << 'A'; }, {0x41},
         [](CArchive& ar) { char v; ar >> v; EXPECT_EQ(v, 'A'); }},
        {"WORD", [](CArchive& ar) { ar << WORD{0x1234}; }, {0x34, 0x12},
         [](CArchive& ar) { WORD v; ar >> v; EXPECT_EQ(v, 0x1234); }},
        {"short", [](CArchive& ar) { ar << std::int16_t{-3}; }, {0xFD, 0xFF},
         [](CArchive& ar) { std::int16_t v; ar >> v; EXPECT_EQ(v, -3); }},
        {"DWORD", [](CArchive& ar) { ar << DWORD{0x12345678}; }, {0x78, 0x56, 0x34, 0x12},
         [](CArchive& ar) { DWORD v; ar >> v; EXPECT_EQ(v, 0x12345678u); }},
        {"LONG", [](CArchive& ar) { ar << LONG{-2}; }, {0xFE, 0xFF, 0xFF, 0xFF},
         [](CArchive& ar) { LONG v; ar >> v; EXPECT_EQ(v, -2); }},
        {"LONGLONG", [](CArchive& ar) { ar << LONGLONG{-0x0102030405060708LL}; },
         {0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE},
         [](CArchive& ar) { LONGLONG v; ar >> v; EXPECT_EQ(v, -0x0102030405060708LL); }},
        {"ULONGLONG", [](CArchive& ar) { ar << ULONGLONG{0x0102030405060708ULL}; },
         {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
         [](CArchive& ar) { ULONGLONG v; ar >> v; EXPECT_EQ(v, 0x0102030405060708ULL); }},
        {"float", [](CArchive& ar) { ar << 1.5f; }, {0x00, 0x00, 0xC0, 0x3F},
         [](CArchive& ar) { float v; ar >> v; EXPECT_EQ(v, 1.5f); }},
        {"double", [](CArchive& ar) { ar << -2.0; }, {0, 0, 0, 0, 0, 0, 0, 0xC0},
         [](CArchive& ar) { double v; ar >> v; EXPECT_EQ(v, -2.0); }},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoreInMemory(c.write), c.bytes);
        EXPECT_EQ(LoadCause(c.bytes, c.readAndCheck), CArchiveException::none);
        // On a cut, the >> in the callback throws before the comparison behind it runs, so v is
        // not looked at without having been read.
        ExpectEveryCutFails(c.bytes, c.readAndCheck);
    }
}

TEST(Archive, StringLengthFormsTable)
{
    // A length below 0xFF takes one byte. From 0xFF on, an 0xFF byte is followed by a WORD, and
    // from 0xFFFE on by the WORD 0xFFFF and a DWORD: 70000 is 0x00011170, stored 70 11 01 00. The
    // WORD 0xFFFE cannot be a length because it marks a Unicode string, which is why 0xFFFE itself
    // already needs the long form.
    struct Case {
        std::size_t length;
        Bytes prefix;
    } const cases[] = {
        {0, {0x00}},
        {3, {0x03}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string s(c.length, 'x');
        // Different first and last letters make text that is shifted by a byte or short of its end
        // compare unequal; a length of 3 gives "axz".
        if (!s.empty())
            s.front() = 'a', s.back() = 'z';
        Bytes expected = Concat({c.prefix, Text(s)});
        EXPECT_EQ(StoreInMemory([&](CArchive& ar) { ar << s; }), expected);
        std::string back;
        EXPECT_EQ(LoadCause(expected, [&](CArchive& ar) { ar >> back; }), CArchiveException::none);
        EXPECT_EQ(back, s);
        // Cuts inside the prefix and just short of the end.
        for (std::size_t n : {std::size_t{0}, c.prefix.size() - 1, expected.size() - 1}) {
            if (n >= expected.size())
                continue;
            Bytes cut(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_EQ(LoadCause(cut, [&](CArchive& ar) { ar >> back; }), CArchiveException::endOfFile) << n;
        }
    }
}

TEST(Archive, JapaneseStringKeepsItsBytes)
{
    const std::string s = "ﾌｫｰﾏｯﾄ形式が違います";
    // The length counts bytes, not characters, and the cast to one byte holds only while the text
    // stays below 255 bytes.
    Bytes bytes = Concat({{static_cast<BYTE>(s.size())}, Text(s)});
    EXPECT_EQ(StoreInMemory([&](CArchive& ar) { ar << s.c_str(); }), bytes);
}

TEST(Archive, MalformedStringsFail)
{
    std::string s;
    auto read = [&](CArchive& ar) { ar >> s; };
    // The Unicode marker form is not one these files use.
    EXPECT_EQ(LoadCause({0xFF, 0xFE, 0xFF, 0x01, 'a', 0}, read), CArchiveException::genericException);
    // A 4 GB length over a few bytes fails at the end of the data, without
    // trying to allocate what the length claims.
    EXPECT_EQ(LoadCause({0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b'}, read), CArchiveException::endOfFile);
}

TEST(Archive, CountFormsTable)
{
    // Counts have two forms, unlike string lengths: a WORD up to 0xFFFE, or the WORD 0xFFFF
    // followed by a DWORD. As 0xFFFF is the escape, a count of exactly 0xFFFF already takes six
    // bytes.
    struct Case {
        DWORD count;
        Bytes bytes;
    } const cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(StoreInMemory([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes);
        DWORD back = 0;
        auto read = [&](CArchive& ar) { back = ar.ReadCount(); };
        EXPECT_EQ(LoadCause(c.bytes, read), CArchiveException::none);
        EXPECT_EQ(back, c.count);
        ExpectEveryCutFails(c.bytes, read);
    }
}

TEST(Archive, ByteArrayOfSeventyThousandBytes)
{
    Bytes thumbnail(70000);
    // The pattern repeats only after 256 bytes, so a block that is lost, doubled or moved by a
    // smaller distance does not compare equal.
    for (std::size_t i = 0; i < thumbnail.size(); ++i)
        thumbnail[i] = static_cast<BYTE>(i * 7);
    Bytes stored = StoreInMemory([&](CArchive& ar) { ar.WriteByteArray(thumbnail); });
    // 70000 does not fit the WORD form, so the array's count takes six bytes and the data starts
    // at offset 6.
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 6), (Bytes{0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}));
    EXPECT_EQ(Bytes(stored.begin() + 6, stored.end()), thumbnail);
    Bytes back;
    EXPECT_EQ(LoadCause(stored, [&](CArchive& ar) { ar.ReadByteArray(back); }), CArchiveException::none);
    EXPECT_EQ(back, thumbnail);
    Bytes cut(stored.begin(), stored.end() - 1);
    EXPECT_EQ(LoadCause(cut, [&](CArchive& ar) { ar.ReadByteArray(back); }), CArchiveException::endOfFile);
}

// Blocks whose size the caller read before them: a damaged size far past the
// data ends the read at the data's end, not in an allocation of that size.
TEST(Archive, ReadBytesTakesTheirCountOrFailsAtTheEnd)
{
    Bytes data(70000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i * 5);
    // The rows lie on both sides of the data's end: exactly 70000 bytes succeed, 70001 fail. The
    // bytes 0, 5, 10 are the first three of the pattern above.
    const struct {
        const char* what;
        std::size_t count;
        CArchiveException::Cause cause;
        Bytes back;
    } cases[] = {
        {"none", 0, CArchiveException::none, {}},
        {"a part", 3, CArchiveException::none, {0, 5, 10}},
        {"all of them", data.size(), CArchiveException::none, data},
        {"one past the data", data.size() + 1, CArchiveException::endOfFile, {}},
        {"a damaged size", 0xFFFFFFF0u, CArchiveException::endOfFile, {}},
    };
    for (const auto& c : cases) {
        // A ReadBytes that throws leaves this unassigned, so the failing rows expect it empty.
        Bytes back;
        EXPECT_EQ(LoadCause(data, [&](CArchive& ar) { back = ar.ReadBytes(c.count); }), c.cause) << c.what;
        EXPECT_EQ(back, c.back) << c.what;
    }
}

// A list as tape index lists store it: count, then objects with class tags.
const Bytes kList = Concat({
    {0x05, 0x00},                                                  // count
    {0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00}, Text("CTestEntry"),      // new class, index 1
    {0x11, 0x00, 0x00, 0x00},                                      // object 2
    {0x01, 0x80}, {0x22, 0x00, 0x00, 0x00},                        // class 1, object 3
    {0x00, 0x00},                                                  // null
    {0x02, 0x00},                                                  // object 2 again
    {0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}, Text("COther"), {0x02}, Text("hi"), // class 4, object 5
});

// Reads a count and then that many objects. The result may hold null or the same pointer twice;
// owned holds each object once and belongs to the caller, so objects already returned are freed
// even when a later read throws.
std::vector<CObject*> ReadList(CArchive& ar, std::vector<std::unique_ptr<CObject>>& owned)
{
    std::vector<CObject*> items;
    DWORD n = ar.ReadCount();
    for (DWORD i = 0; i < n; ++i) {
        CObject* object = ar.ReadObject(RUNTIME_CLASS(CObject));
        // A back reference returns the pointer given out before, and a second unique_ptr to it
        // would delete the object twice. For kList this makes five items but three owned objects.
        bool seen = false;
        for (auto& o : owned)
            seen |= o.get() == object;
        if (object && !seen)
            owned.emplace_back(object);
        items.push_back(object);
    }
    return items;
}

TEST(Archive, ObjectTagsAndBackReferences)
{
    // Classes and objects share one numbering that starts at 1: CTestEntry is 1, a is 2, b is 3,
    // COther is 4, other is 5. Null is tag 0 and takes no number. A tag with the bit 0x8000 names
    // a known class, so b starts with 0x8001, while the second a is only the tag 2.
    CTestEntry a(0x11), b(0x22);
    COther other;
    other.text = "hi";
    Bytes stored = StoreInMemory([&](CArchive& ar) {
        ar.WriteCount(5);
        // The cast gives the null a pointer type that selects the object operator.
        ar << &a << &b << static_cast<const CObject*>(nullptr) << &a << &other;
    });
    EXPECT_EQ(stored, kList);

    std::vector<std::unique_ptr<CObject>> owned;
    std::vector<CObject*> items;
    EXPECT_EQ(LoadCause(kList, [&](CArchive& ar) { items = ReadList(ar, owned); }), CArchiveException::none);
    ASSERT_EQ(items.size(), 5u);
    ASSERT_TRUE(items[0] && items[0]->IsKindOf(RUNTIME_CLASS(CTestEntry)));
    EXPECT_EQ(static_cast<CTestEntry*>(items[0])->value, 0x11u);
    EXPECT_EQ(static_cast<CTestEntry*>(items[1])->value, 0x22u);
    EXPECT_EQ(items[2], nullptr);
    // The pointers themselves must be equal; a second object with an equal value would not do.
    EXPECT_EQ(items[3], items[0]);
    ASSERT_TRUE(items[4] && items[4]->IsKindOf(RUNTIME_CLASS(COther)));
    EXPECT_EQ(static_cast<COther*>(items[4])->text, "hi");
}

TEST(Archive, TypedReadChecksTheClass)
{
    CTestEntry* entry = nullptr;
    // A single object has no count in front, unlike the lists read by ReadList.
    Bytes one = Concat({{0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00}, Text("CTestEntry"), {0x05, 0, 0, 0}});
    EXPECT_EQ(LoadCause(one, [&](CArchive& ar) { ar >> entry; }), CArchiveException::none);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->value, 5u);
    // The reader owns what >> returned, so the test deletes it.
    delete entry;

    // A well-formed object with an empty string, so the class is the only thing that can make the
    // read fail.
    Bytes other = Concat({{0xFF, 0xFF, 0x01, 0x00, 0x06, 0x00}, Text("COther"), {0x00}});
    EXPECT_EQ(LoadCause(other, [&](CArchive& ar) { ar >> entry; }), CArchiveException::badClass);
}

TEST(Archive, MalformedObjectsTable)
{
    const Bytes entryClass = Concat({{0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00}, Text("CTestEntry")});
    // Each row starts with the count for ReadList. The two rows with a count of 2 first read a
    // valid entry, which makes the class number 1 and the object number 2, and then use each
    // number as the other kind: tag 0x0001 for an object, 0x8002 for a class. The big form is the
    // tag 0x7FFF with the index in a DWORD.
    struct Case {
        const char* name;
        Bytes bytes;
        CArchiveException::Cause cause;
    } const cases[] = {
        {"unknown class", Concat({{0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x03, 0x00}, Text("Foo")}),
         CArchiveException::badClass},
        {"wrong schema", Concat({{0x01, 0x00, 0xFF, 0xFF, 0x03, 0x00, 0x0A, 0x00}, Text("CTestEntry")}),
         CArchiveException::badSchema},
        {"class without schema", Concat({{0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0C, 0x00}, Text("CNotArchived")}),
         CArchiveException::badSchema},
        {"name too long", {0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0xC8, 0x00}, CArchiveException::badClass},
        {"class index never given", {0x01, 0x00, 0x05, 0x80}, CArchiveException::badIndex},
        {"class index zero", {0x01, 0x00, 0x00, 0x80}, CArchiveException::badIndex},
        {"object index never given", {0x01, 0x00, 0x03, 0x00}, CArchiveException::badIndex},
        {"object index naming a class", Concat({{0x02, 0x00}, entryClass, {1, 0, 0, 0}, {0x01, 0x00}}),
         CArchiveException::badIndex},
        {"class index naming an object", Concat({{0x02, 0x00}, entryClass, {1, 0, 0, 0}, {0x02, 0x80}}),
         CArchiveException::badIndex},
        {"big index form", {0x01, 0x00, 0xFF, 0x7F, 0x01, 0x00, 0x00, 0x00}, CArchiveException::badIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so the valid first entry of a row is freed after its read has
        // failed.
        std::vector<std::unique_ptr<CObject>> owned;
        EXPECT_EQ(LoadCause(c.bytes, [&](CArchive& ar) { ReadList(ar, owned); }), c.cause);
    }
}

TEST(Archive, EveryCutOfAListFailsAndLeaksNothing)
{
    // Cut to 20 bytes, kList ends two bytes into the first entry's value. ReadObject then throws
    // without returning a pointer, so ReadList cannot own that entry and the archive has to delete
    // it.
    int before = CTestEntry::alive;
    ExpectEveryCutFails(kList, [](CArchive& ar) {
        std::vector<std::unique_ptr<CObject>> owned;
        ReadList(ar, owned);
    });
    EXPECT_EQ(CTestEntry::alive, before) << "an object that failed to read itself was not deleted";
}

// Storing such a class fails with badClass, whereas loading its name fails with badSchema.
TEST(Archive, ObjectsWithoutSchemaAreNotWritten)
{
    CNotArchived object;
    MemoryArchiveStream stream;
    CArchive ar(stream, CArchive::store);
    try {
        ar << &object;
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
}

TEST(Archive, DirectionIsEnforced)
{
    // Declared before the archive that uses it, so it is destroyed after it.
    MemoryArchiveStream stream;
    CArchive storing(stream, CArchive::store);
    DWORD v = 0;
    try {
        storing >> v;
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        // The cause names what the archive allows, not what was tried: reading from a storing
        // archive gives writeOnly, and writing to a loading one gives readOnly.
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    EXPECT_EQ(LoadCause({1, 2, 3, 4}, [](CArchive& ar) { ar << DWORD{1}; }), CArchiveException::readOnly);
}

class ArchiveFileTest : public ::testing::Test {
protected:
    // Must stay before dir_, whose initializer calls it; members are initialized in the order of
    // declaration.
    kova::test::PrivateFolders folders_;
    fs::path dir_ = folders_.Base();
};

TEST_F(ArchiveFileTest, FileHoldsExactlyTheArchiveBytes)
{
    const std::string path = (dir_ / "list.rnl").string();
    std::string comment(5000, 'c'); // more than one block
    {
        FileArchiveStream file;
        ASSERT_TRUE(file.Open(path, FileArchiveStream::OpenMode::create));
        CArchive ar(file, CArchive::store);
        ar << DWORD{100} << DWORD{0} << comment;
        // The archive is closed while its file is still open, and both are closed before the file
        // is read back below.
        ar.Close();
        file.Close();
    }
    // The comment's length 5000 is 0x1388, so it takes the 0xFF form with the WORD 88 13. With two
    // DWORDs in front the file has 4 + 4 + 3 + 5000 = 5011 bytes.
    Bytes expected = Concat({{100, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x88, 0x13}, Text(comment)});
    std::ifstream in(path, std::ios::binary);
    Bytes onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(onDisk, expected);

    FileArchiveStream file;
    ASSERT_TRUE(file.Open(path, FileArchiveStream::OpenMode::read));
    CArchive ar(file, CArchive::load);
    // The starting values differ from the expected 100 and 0, so a read that leaves them alone is
    // noticed.
    DWORD version = 0, standard = 1;
    std::string back;
    ar >> version >> standard >> back;
    EXPECT_EQ(version, 100u);
    EXPECT_EQ(standard, 0u);
    EXPECT_EQ(back, comment);
    // All 5011 bytes are used by now, so one more read has to throw.
    EXPECT_THROW(ar >> version, CArchiveException);
}

TEST_F(ArchiveFileTest, MissingFileDoesNotOpen)
{
    FileArchiveStream file;
    EXPECT_FALSE(file.Open((dir_ / "none.rnl").string(), FileArchiveStream::OpenMode::read));
    EXPECT_FALSE(file.IsOpen());
}

} // namespace
