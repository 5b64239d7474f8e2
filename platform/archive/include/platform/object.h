// Run-time class records and the object base of the class library, as far
// as archives need them: a class records its name, its archive schema and
// how to create an instance, so that an archive can store objects with
// their class tag and recreate them by class name when loading.
#pragma once

#include "platform/archive.h"

#include <string_view>

// The schema of classes that are dynamically creatable but not archived.
constexpr WORD kNoSchema = 0xFFFF;

struct CRuntimeClass {
    const char* m_lpszClassName;
    WORD m_wSchema;
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    CObject* CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // The registered class of that name (exact spelling), or null.
    static const CRuntimeClass* FromName(std::string_view name);
};

// Registers a class for creation by name while it lives (one per class,
// made by IMPLEMENT_SERIAL; a library that goes away takes its classes along).
class CRuntimeClassRegistration {
public:
    explicit CRuntimeClassRegistration(const CRuntimeClass* cls);
    ~CRuntimeClassRegistration();
    CRuntimeClassRegistration(const CRuntimeClassRegistration&) = delete;
    CRuntimeClassRegistration& operator=(const CRuntimeClassRegistration&) = delete;

private:
    const CRuntimeClass* cls_;
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // Stores or loads the object's own fields (nothing for CObject itself).
    virtual void Serialize(CArchive& ar);
    bool IsKindOf(const CRuntimeClass* cls) const;

    static const CRuntimeClass classCObject;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// In the class body: the class record, creation and typed loading.
#define DECLARE_SERIAL(class_name)                                                                                    \
public:                                                                                                               \
    static const CRuntimeClass class##class_name;                                                                     \
    const CRuntimeClass* GetRuntimeClass() const override;                                                            \
    static CObject* CreateObject();                                                                                   \
    friend CArchive& operator>>(CArchive& ar, class_name*& object)                                                    \
    {                                                                                                                 \
        object = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                                  \
        return ar;                                                                                                    \
    }

// In one source file: the class record with its schema, registered by name.
#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                                         \
    CObject* class_name::CreateObject() { return new class_name; }                                                    \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<WORD>(schema),                      \
                                                         &class_name::CreateObject, RUNTIME_CLASS(base_class_name)};  \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }                   \
    static const CRuntimeClassRegistration kovaRegistration##class_name(RUNTIME_CLASS(class_name));

// Dynamically creatable classes without an archive schema.
#define DECLARE_DYNCREATE(class_name) DECLARE_SERIAL(class_name)
#define IMPLEMENT_DYNCREATE(class_name, base_class_name) IMPLEMENT_SERIAL(class_name, base_class_name, kNoSchema)
