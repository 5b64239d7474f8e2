/*
 * Turns numbers, strings, byte arrays and whole object graphs into little-endian bytes and back
 * over an ArchiveStream. The typed operators all end in CArchive::Write or CArchive::Read, which
 * check the direction and the closed state and advance the byte offset quoted in error messages.
 * For objects, WriteObject and ReadObject hand out class and object indexes in the same order, a
 * new class before its first object and an object before its contents; that shared order is what
 * makes a stored tag point to the right entry on loading.
 */
#include "platform/archive.h"

#include "platform/archivestream.h"
#include "platform/object.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr WORD kNullTag = 0;
constexpr WORD kNewClassTag = 0xFFFF;
// The high bit marks a class index: 0x8001 is class 1, while a plain 1 would name an object.
constexpr WORD kClassTag = 0x8000;
// Indexes must stay below this value. As an object tag it is refused on loading, and combined with
// the class bit it becomes 0xFFFF, the tag of a new class.
constexpr WORD kBigObjectTag = 0x7FFF;
// Class names longer than this are refused when loading, as the class
// library refuses them.
constexpr WORD kMaxClassName = 63;
// Long strings and arrays are read in pieces, so that a damaged length
// cannot make us allocate more than the data holds.
constexpr std::size_t kChunk = 64 * 1024;

const char* CauseText(CArchiveException::Cause cause)
{
    switch (cause) {
    case CArchiveException::none:
        return "no error";
    case CArchiveException::genericException:
        return "archive error";
    case CArchiveException::readOnly:
        return "write to an archive that loads";
    case CArchiveException::endOfFile:
        return "unexpected end of archive";
    case CArchiveException::writeOnly:
        return "read from an archive that stores";
    case CArchiveException::badIndex:
        return "bad object or class index";
    case CArchiveException::badClass:
        return "bad class";
    case CArchiveException::badSchema:
        return "wrong class schema";
    }
    // Reached only by a value that is none of the enumerators.
    return "archive error";
}

// Widens the value before shifting, so that shifts of up to 56 bits are defined. The WORD 0x1234
// comes out as 34 12, whatever the byte order of the machine.
template <class T> void PutLittle(BYTE* out, T v)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<BYTE>(static_cast<ULONGLONG>(v) >> (8 * i));
}

template <class T> T GetLittle(const BYTE* in)
{
    // Each byte is widened before its shift; as a plain int, the upper bytes of a larger number
    // would be shifted out of range.
    ULONGLONG v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<ULONGLONG>(in[i]) << (8 * i);
    return static_cast<T>(v);
}

template <class T> void WriteLittle(CArchive& ar, T v)
{
    BYTE bytes[sizeof(T)];
    PutLittle(bytes, v);
    ar.Write(bytes, sizeof bytes);
}

template <class T> T ReadLittle(CArchive& ar)
{
    BYTE bytes[sizeof(T)];
    ar.Read(bytes, sizeof bytes);
    return GetLittle<T>(bytes);
}

// Reads n bytes into out, growing it piece by piece.
template <class Container> void ReadInPieces(CArchive& ar, Container& out, std::size_t n)
{
    // With n = 150000 the pieces are 65536, 65536 and 18928 bytes. When the data ends early, Read
    // throws and out is left partly filled; with n = 0 it is just emptied.
    out.clear();
    while (out.size() < n) {
        std::size_t piece = std::min(kChunk, n - out.size());
        std::size_t at = out.size();
        out.resize(at + piece);
        ar.Read(&out[at], piece);
    }
}

} // namespace

CArchiveException::CArchiveException(Cause cause, const std::string& detail)
    : std::runtime_error(std::string(CauseText(cause)) + (detail.empty() ? "" : ": " + detail)), m_cause(cause)
{
}

CArchive::CArchive(ArchiveStream& stream, Mode mode) : stream_(stream), mode_(mode) {}

void CArchive::Fail(CArchiveException::Cause cause, const std::string& detail) const
{
    // The offset is that of the bytes moved before the failure, so callers must update offset_
    // before calling this.
    throw CArchiveException(cause, detail + " (at byte " + std::to_string(offset_) + ")");
}

void CArchive::Write(const void* buf, std::size_t n)
{
    if (closed_)
        Fail(CArchiveException::genericException, "the archive is closed");
    if (!IsStoring())
        Fail(CArchiveException::readOnly, "");
    stream_.Write(buf, n);
    // Advanced only once the stream has taken everything; a stream that throws leaves the offset
    // where it was.
    offset_ += n;
}

void CArchive::Read(void* buf, std::size_t n)
{
    if (closed_)
        Fail(CArchiveException::genericException, "the archive is closed");
    if (!IsLoading())
        Fail(CArchiveException::writeOnly, "");
    // An empty read does not ask the stream, so it succeeds even at the end of the data.
    std::size_t got = n ? stream_.Read(buf, n) : 0;
    if (got < n) {
        // Counts the bytes that did arrive, so the message names the place where the data ended: 4
        // bytes wanted at offset 10 with 1 left reports byte 11.
        offset_ += got;
        Fail(CArchiveException::endOfFile, std::to_string(n) + " bytes wanted, " + std::to_string(got) + " left");
    }
    offset_ += n;
}

CArchive& CArchive::operator<<(BYTE v) { WriteLittle(*this, v); return *this; }
CArchive& CArchive::operator<<(char v) { WriteLittle(*this, static_cast<BYTE>(v)); return *this; }
CArchive& CArchive::operator<<(WORD v) { WriteLittle(*this, v); return *this; }
// Signed numbers go out as the unsigned type of the same width, keeping their bits: -1 becomes FF
// FF.
CArchive& CArchive::operator<<(std::int16_t v) { WriteLittle(*this, static_cast<WORD>(v)); return *this; }
CArchive& CArchive::operator<<(DWORD v) { WriteLittle(*this, v); return *this; }
CArchive& CArchive::operator<<(LONG v) { WriteLittle(*this, static_cast<DWORD>(v)); return *this; }
CArchive& CArchive::operator<<(LONGLONG v) { WriteLittle(*this, static_cast<ULONGLONG>(v)); return *this; }
CArchive& CArchive::operator<<(ULONGLONG v) { WriteLittle(*this, v); return *this; }

CArchive& CArchive::operator<<(float v)
{
    // Copies the bit pattern instead of converting the number: 1.0f is 0x3F800000 and is stored as
    // 00 00 80 3F.
    DWORD bits;
    std::memcpy(&bits, &v, sizeof bits);
    return *this << bits;
}

CArchive& CArchive::operator<<(double v)
{
    ULONGLONG bits;
    std::memcpy(&bits, &v, sizeof bits);
    return *this << bits;
}

CArchive& CArchive::operator<<(const std::string& s)
{
    std::size_t n = s.size();
    // The limits keep the escape values free: 0xFF announces a WORD, and 0xFFFE in that WORD is
    // the mark the reader refuses. Length 254 is stored as FE, 300 as FF 2C 01, and 65534 as FF FF
    // FF FE FF 00 00.
    if (n < 0xFF) {
        *this << static_cast<BYTE>(n);
    } else if (n < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
    } else {
        if (n > 0xFFFFFFFFu)
            Fail(CArchiveException::genericException, "string longer than 4 GB");
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(n);
    }
    Write(s.data(), n);
    return *this;
}

CArchive& CArchive::operator>>(BYTE& v) { v = ReadLittle<BYTE>(*this); return *this; }
CArchive& CArchive::operator>>(char& v) { v = static_cast<char>(ReadLittle<BYTE>(*this)); return *this; }
CArchive& CArchive::operator>>(WORD& v) { v = ReadLittle<WORD>(*this); return *this; }
CArchive& CArchive::operator>>(std::int16_t& v) { v = static_cast<std::int16_t>(ReadLittle<WORD>(*this)); return *this; }
CArchive& CArchive::operator>>(DWORD& v) { v = ReadLittle<DWORD>(*this); return *this; }
CArchive& CArchive::operator>>(LONG& v) { v = static_cast<LONG>(ReadLittle<DWORD>(*this)); return *this; }
CArchive& CArchive::operator>>(LONGLONG& v) { v = static_cast<LONGLONG>(ReadLittle<ULONGLONG>(*this)); return *this; }
CArchive& CArchive::operator>>(ULONGLONG& v) { v = ReadLittle<ULONGLONG>(*this); return *this; }

CArchive& CArchive::operator>>(float& v)
{
    DWORD bits = ReadLittle<DWORD>(*this);
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    ULONGLONG bits = ReadLittle<ULONGLONG>(*this);
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

CArchive& CArchive::operator>>(std::string& s)
{
    // A length in a longer form than it needs is accepted too: FF 05 00 reads as 5.
    DWORD n = ReadLittle<BYTE>(*this);
    if (n == 0xFF) {
        n = ReadLittle<WORD>(*this);
        if (n == 0xFFFE)
            Fail(CArchiveException::genericException, "Unicode string (0xFF 0xFFFE) is not a form these files use");
        if (n == 0xFFFF)
            n = ReadLittle<DWORD>(*this);
    }
    ReadInPieces(*this, s, n);
    return *this;
}

void CArchive::WriteCount(DWORD count)
{
    // Only 0xFFFF is an escape here, so unlike a string length a count of 65534 still fits the
    // WORD; 65535 becomes FF FF FF FF 00 00.
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        *this << static_cast<WORD>(0xFFFF) << count;
    }
}

DWORD CArchive::ReadCount()
{
    WORD small = ReadLittle<WORD>(*this);
    return small == 0xFFFF ? ReadLittle<DWORD>(*this) : small;
}

void CArchive::WriteByteArray(const std::vector<BYTE>& bytes)
{
    // Checked before anything is written, since the cast below would cut off a larger size.
    if (bytes.size() > 0xFFFFFFFFu)
        Fail(CArchiveException::genericException, "array longer than 4 GB");
    WriteCount(static_cast<DWORD>(bytes.size()));
    Write(bytes.data(), bytes.size());
}

std::vector<BYTE> CArchive::ReadBytes(std::size_t n)
{
    std::vector<BYTE> bytes;
    ReadInPieces(*this, bytes, n);
    return bytes;
}

void CArchive::ReadByteArray(std::vector<BYTE>& bytes)
{
    DWORD n = ReadCount();
    ReadInPieces(*this, bytes, n);
}

void CArchive::WriteClass(const CRuntimeClass* cls)
{
    // Classes and objects are known by address alone. An object must therefore stay alive until
    // storing ends, or a new one at the same address would be written as a back-reference to it.
    auto known = stored_.find(cls);
    if (known != stored_.end()) {
        if (known->second >= kBigObjectTag)
            Fail(CArchiveException::badIndex, "more than 32766 classes and objects before this class");
        *this << static_cast<WORD>(kClassTag | known->second);
        return;
    }
    std::size_t len = std::strlen(cls->m_lpszClassName);
    if (len > kMaxClassName)
        Fail(CArchiveException::badClass, std::string("class name too long: ") + cls->m_lpszClassName);
    *this << kNewClassTag << cls->m_wSchema << static_cast<WORD>(len);
    Write(cls->m_lpszClassName, len);
    stored_.emplace(cls, nextIndex_++);
}

void CArchive::WriteObject(const CObject* object)
{
    if (!object) {
        *this << kNullTag;
        return;
    }
    auto known = stored_.find(object);
    if (known != stored_.end()) {
        if (known->second >= kBigObjectTag)
            Fail(CArchiveException::badIndex, "back-reference beyond index 32766");
        *this << static_cast<WORD>(known->second);
        return;
    }
    const CRuntimeClass* cls = object->GetRuntimeClass();
    // Refused before any of its bytes are written. This covers a plain CObject as well, whose
    // record carries kNoSchema.
    if (cls->m_wSchema == kNoSchema)
        Fail(CArchiveException::badClass, std::string(cls->m_lpszClassName) + " has no archive schema");
    WriteClass(cls);
    // The index is given before Serialize runs, so an object that refers back to itself writes a
    // short tag instead of recursing without end. The first object of a class makes the class 1
    // and itself 2; a second one is written as 0x8001 and becomes 3.
    stored_.emplace(object, nextIndex_++);
    // Storing does not change the object; Serialize serves both directions.
    const_cast<CObject*>(object)->Serialize(*this);
}

const CRuntimeClass* CArchive::LoadClass()
{
    WORD schema = ReadLittle<WORD>(*this);
    WORD len = ReadLittle<WORD>(*this);
    // Checked before the name is allocated and read.
    if (len > kMaxClassName)
        Fail(CArchiveException::badClass, "class name of " + std::to_string(len) + " bytes");
    std::string name(len, '\0');
    Read(name.data(), len);
    const CRuntimeClass* cls = CRuntimeClass::FromName(name);
    if (!cls)
        Fail(CArchiveException::badClass, "unknown class \"" + name + "\"");
    // kNoSchema is refused even when both sides agree on it, as such classes are not archived.
    if (cls->m_wSchema != schema || schema == kNoSchema)
        Fail(CArchiveException::badSchema, name + " schema " + std::to_string(schema) + ", expected "
                                               + std::to_string(cls->m_wSchema));
    return cls;
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested)
{
    WORD tag = ReadLittle<WORD>(*this);
    if (tag == kNullTag)
        return nullptr;
    // Must be tested before the branches below: without the class bit, this value would pass for
    // an ordinary object index.
    if (tag == kBigObjectTag)
        Fail(CArchiveException::badIndex, "32-bit object index is not a form these files use");
    const CRuntimeClass* cls;
    if (tag == kNewClassTag) {
        cls = LoadClass();
        loaded_.push_back(Loaded{cls, nullptr});
    } else if (tag & kClassTag) {
        DWORD index = tag & ~kClassTag;
        // Entry 0 and the entries of objects have no class, so a tag of 0x8000 or one that names
        // an object fails here.
        if (index >= loaded_.size() || !loaded_[index].cls)
            Fail(CArchiveException::badIndex, "class index " + std::to_string(index));
        cls = loaded_[index].cls;
    } else {
        if (tag >= loaded_.size() || !loaded_[tag].object)
            Fail(CArchiveException::badIndex, "object index " + std::to_string(tag));
        // In a cycle this object may still be inside its own Serialize, with fields not yet
        // loaded; callers should keep the pointer and not rely on the contents.
        CObject* earlier = loaded_[tag].object;
        if (requested && !earlier->IsKindOf(requested))
            Fail(CArchiveException::badClass, std::string("object is not a ") + requested->m_lpszClassName);
        return earlier;
    }
    // Tested before creation, so an object of the wrong kind is never built.
    if (requested && !cls->IsDerivedFrom(requested))
        Fail(CArchiveException::badClass,
             std::string(cls->m_lpszClassName) + " is not a " + requested->m_lpszClassName);
    std::unique_ptr<CObject> object(cls->CreateObject());
    if (!object)
        Fail(CArchiveException::badClass, std::string(cls->m_lpszClassName) + " cannot be created");
    std::size_t mine = loaded_.size();
    // Entered before Serialize for the same reason as in WriteObject: the contents may refer back
    // to this object, and nested objects must get later indexes.
    loaded_.push_back(Loaded{nullptr, object.get()});
    try {
        object->Serialize(*this);
    } catch (...) {
        // No index may keep naming this object, or what it read, once it goes.
        loaded_.resize(mine);
        throw;
    }
    // Ownership passes to the caller; loaded_ keeps a bare pointer for back-references, so the
    // object must outlive the rest of the loading.
    return object.release();
}

void CArchive::Flush()
{
    if (IsStoring() && !closed_)
        stream_.Flush();
}

void CArchive::Close()
{
    // When flushing throws, the archive stays open. A second Close does nothing, and the stream
    // itself is not closed here.
    Flush();
    closed_ = true;
}
