/*
 * Answers what class an object is by walking chains of static class records, and finds records by
 * class name in a process-wide table. IsKindOf starts at the record the object's virtual
 * GetRuntimeClass returns and follows the base pointers up; RegisterRuntimeClass fills the table
 * and FromName reads it, both under one lock.
 */
#include "platform/afx/runtime_class.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

// The null base pointer ends the walk in IsDerivedFrom.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

BOOL CObject::IsKindOf(const CRuntimeClass* cls) const { return GetRuntimeClass()->IsDerivedFrom(cls); }

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    if (!base) return FALSE;
    // The walk starts at this record, so a class counts as derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
        // Classes compare by name too: a library may carry its own copy of a class's record.
        if (c == base || std::strcmp(c->m_lpszClassName, base->m_lpszClassName) == 0) return TRUE;
    }
    return FALSE;
}

namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<std::string, const CRuntimeClass*> byName;
};

Registry& Classes() {
    // Made on the first call, so it exists whichever static constructor registers first, and never
    // destroyed.
    static Registry* r = new Registry;  // libraries register from static constructors
    return *r;
}

}  // namespace

const CRuntimeClass* CRuntimeClass::FromName(LPCSTR className) {
    if (!className) return nullptr;
    std::lock_guard<std::mutex> g(Classes().lock);
    auto it = Classes().byName.find(className);
    return it == Classes().byName.end() ? nullptr : it->second;
}

namespace platform::ui {

bool RegisterRuntimeClass(const CRuntimeClass* cls) {
    std::lock_guard<std::mutex> g(Classes().lock);
    // emplace keeps the first record under a name; a later one with the same name is ignored.
    Classes().byName.emplace(cls->m_lpszClassName, cls);
    return true;
}

}  // namespace platform::ui
