/*
 * Keeps the table that turns a class name from an archive into its class record, and answers
 * questions of kinship by following the base class pointers. Registration objects add and remove
 * entries as libraries come and go, under the same lock as the lookups.
 */
#include "platform/object.h"

#include <map>
#include <mutex>
#include <string>

namespace {

struct ClassRegistry {
    std::mutex mutex;
    // The transparent comparison lets a string_view be looked up without building a string.
    std::map<std::string, const CRuntimeClass*, std::less<>> byName;
};

// Created on first use: registrations run from static initialisers of other
// libraries, in no order relative to ours.
ClassRegistry& Registry()
{
    // Never deleted, so registrations destroyed at program exit still find it.
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

} // namespace

// Ends every chain of base classes; without a creation function, CreateObject returns null for it.
const CRuntimeClass CObject::classCObject = {"CObject", kNoSchema, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // A class counts as derived from itself; a null base matches nothing.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        if (c == base)
            return true;
    }
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name)
{
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto it = registry.byName.find(name);
    return it == registry.byName.end() ? nullptr : it->second;
}

CRuntimeClassRegistration::CRuntimeClassRegistration(const CRuntimeClass* cls) : cls_(cls)
{
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    // The first class of a name keeps it; a later namesake is not created
    // by name.
    registry.byName.emplace(cls->m_lpszClassName, cls);
}

CRuntimeClassRegistration::~CRuntimeClassRegistration()
{
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.mutex);
    auto it = registry.byName.find(cls_->m_lpszClassName);
    // A namesake that lost the name must not remove the entry of the class holding it.
    if (it != registry.byName.end() && it->second == cls_)
        registry.byName.erase(it);
}
