/*
 * Defines the class records at the root of the hierarchy and the walk along their base pointers
 * that answers questions of kind.
 */
#include "formats/Object.h"

#include "formats/Archive.h"

const CRuntimeClass CObject::classCObject = {"CObject", 0xFFFF, nullptr, nullptr};
const CRuntimeClass classCObList = {"CObList", 0xFFFF, &CObject::classCObject, nullptr};
const CRuntimeClass classCMapStringToOb = {"CMapStringToOb", 0xFFFF, &CObject::classCObject,
                                           nullptr};

std::shared_ptr<CObject> CRuntimeClass::CreateObject() const {
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    // Starts at the record itself, so a class counts as derived from itself; records are matched
    // by address, not by name.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return true;
    return false;
}

const CRuntimeClass* CObject::GetRuntimeClass() const {
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* cls) const {
    return GetRuntimeClass()->IsDerivedFrom(cls);
}
