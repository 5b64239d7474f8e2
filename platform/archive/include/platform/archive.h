// Archives: the binary form in which the programs store documents and
// records, byte for byte as the class library's archives (CArchive) have it.
//
// All numbers are little-endian. Strings (CString) carry a length prefix:
// one byte below 0xFF; else 0xFF and a WORD below 0xFFFE; else 0xFF, 0xFFFF
// and a DWORD; no terminator. Counts (WriteCount) are a WORD below 0xFFFF,
// else 0xFFFF and a DWORD. Objects are preceded by a tag: 0 for null, 0xFFFF
// for the first object of a class (then the schema WORD, the name length
// WORD and the name), 0x8000 | index for a class met before, or the index of
// an object met before. Classes and objects share one numbering from 1.
//
// Reading beyond the data, and any data that is not of this form, raises
// CArchiveException; nothing is read or allocated beyond what the data holds.
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

class ArchiveStream;
class CObject;
struct CRuntimeClass;

class CArchiveException : public std::runtime_error {
public:
    enum Cause {
        none,
        genericException, // the stream failed, or a form this layer does not read
        readOnly,         // a write to an archive that loads
        endOfFile,        // the data ended early
        writeOnly,        // a read from an archive that stores
        badIndex,         // an object or class tag that names nothing
        badClass,         // an unknown class, or one of the wrong kind
        badSchema,        // a class stored with another schema
    };
    CArchiveException(Cause cause, const std::string& detail);
    Cause m_cause;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(ArchiveStream& stream, Mode mode);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return mode_ == load; }
    bool IsStoring() const { return mode_ == store; }

    // Exactly n bytes, or CArchiveException.
    void Write(const void* buf, std::size_t n);
    void Read(void* buf, std::size_t n);
    // Exactly n bytes, read a piece at a time: a damaged count grows the
    // memory only as far as the data really goes.
    std::vector<BYTE> ReadBytes(std::size_t n);

    CArchive& operator<<(BYTE v);
    CArchive& operator<<(char v);
    CArchive& operator<<(WORD v);
    CArchive& operator<<(std::int16_t v);
    CArchive& operator<<(DWORD v);
    CArchive& operator<<(LONG v);
    CArchive& operator<<(LONGLONG v);
    CArchive& operator<<(ULONGLONG v);
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const std::string& s); // CString form
    CArchive& operator<<(const char* s) { return *this << std::string(s); }

    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(char& v);
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(std::int16_t& v);
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(LONG& v);
    CArchive& operator>>(LONGLONG& v);
    CArchive& operator>>(ULONGLONG& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(std::string& s);

    void WriteCount(DWORD count);
    DWORD ReadCount();

    // A byte array (CByteArray form): its count, then the bytes.
    void WriteByteArray(const std::vector<BYTE>& bytes);
    void ReadByteArray(std::vector<BYTE>& bytes);

    // Writes an object with its class tag, or the tag of the same object
    // written before; null writes the null tag.
    void WriteObject(const CObject* object);
    // Reads an object, creating it from its class record and letting it read
    // itself; returns the earlier object for a back-reference and null for the
    // null tag. requested (may be null) is the class the object must be or
    // derive from. New objects belong to the caller; one that fails to read
    // itself is deleted before the exception goes on.
    CObject* ReadObject(const CRuntimeClass* requested);

    // Passes buffered output to the stream's destination.
    void Flush();
    // Flushes; the archive takes no further reads or writes.
    void Close();

    // The document being stored or loaded, for records that depend on it.
    CObject* m_pDocument = nullptr;

private:
    void WriteClass(const CRuntimeClass* cls);
    const CRuntimeClass* LoadClass();
    [[noreturn]] void Fail(CArchiveException::Cause cause, const std::string& detail) const;

    ArchiveStream& stream_;
    Mode mode_;
    bool closed_ = false;
    std::size_t offset_ = 0; // bytes moved so far, for messages

    // Storing: index of every class and object written (index 0 is null).
    std::unordered_map<const void*, DWORD> stored_;
    DWORD nextIndex_ = 1;
    // Loading: what each index stands for.
    struct Loaded {
        const CRuntimeClass* cls = nullptr; // set for a class entry
        CObject* object = nullptr;          // set for an object entry
    };
    std::vector<Loaded> loaded_{Loaded{}};
};

inline CArchive& operator<<(CArchive& ar, const CObject* object)
{
    ar.WriteObject(object);
    return ar;
}

inline CArchive& operator>>(CArchive& ar, CObject*& object)
{
    object = ar.ReadObject(nullptr);
    return ar;
}
