// The framework's run-time class information: CObject, CRuntimeClass and the DYNAMIC /
// DYNCREATE macros. The suite asks objects for their class name and kind
// (GetRuntimeClass()->m_lpszClassName, IsKindOf) and creates a few classes by their run-time class.
#pragma once

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

class CObject;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // Null when the class was not declared creatable (DECLARE_DYNCREATE).
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    // A class registered by name through IMPLEMENT_DYNCREATE; null when unknown.
    static const CRuntimeClass* FromName(LPCSTR className);
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* cls) const;

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                          \
public:                                                      \
    static const CRuntimeClass class##class_name;            \
    virtual const CRuntimeClass* GetRuntimeClass() const;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, creator)                                        \
    const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)),  \
                                                         0xFFFF, creator, RUNTIME_CLASS(base_class_name)};   \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                   \
    CObject* class_name::CreateObject() { return new class_name; }                         \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_class_name, class_name::CreateObject)         \
    static const bool afx_registered_##class_name =                                        \
        ::platform::ui::RegisterRuntimeClass(RUNTIME_CLASS(class_name));

namespace platform::ui {
// Makes a creatable class findable by name (CRuntimeClass::FromName); returns true.
bool RegisterRuntimeClass(const CRuntimeClass* cls);
}  // namespace platform::ui

PLATFORM_PUBLIC_END
