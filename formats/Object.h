#pragma once
// The root of every class that an archive can hold, and the class record through
// which a reader names and creates objects. A class joins the archive format with
// DECLARE_SERIAL in its body and IMPLEMENT_SERIAL in its source file; the registry
// (ClassRegistry.h) lists the classes a reader may create.

#include <cstdint>
#include <memory>

class CArchive;
class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;  // exactly the class name, as archives store it
    uint16_t m_wSchema;
    const CRuntimeClass* m_pBaseClass;                // null for the root
    std::shared_ptr<CObject> (*m_pfnCreateObject)();  // null for classes never created

    std::shared_ptr<CObject> CreateObject() const;
    bool IsDerivedFrom(const CRuntimeClass* base) const;
};

class CObject {
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    // Writes the fields in store mode, reads the same fields in load mode.
    virtual void Serialize(CArchive& ar);

    bool IsKindOf(const CRuntimeClass* cls) const;

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// Records of the framework's collection roots: base classes in the registry, never
// created from an archive by their own name.
extern const CRuntimeClass classCObList;
extern const CRuntimeClass classCMapStringToOb;

#define RUNTIME_CLASS(name) (&name::class##name)

#define DECLARE_SERIAL(name)                               \
public:                                                    \
    static const CRuntimeClass class##name;                \
    const CRuntimeClass* GetRuntimeClass() const override; \
    static std::shared_ptr<CObject> CreateObject();

// `base` is the address of the base class's record.
#define IMPLEMENT_SERIAL(name, base, schema) \
    IMPLEMENT_SERIAL_MADE_BY(name, base, schema, std::make_shared<name>)

// The same, for a class whose objects are made by `make`, a function that takes no
// arguments and returns a std::shared_ptr<name>.
#define IMPLEMENT_SERIAL_MADE_BY(name, base, schema, make)                              \
    const CRuntimeClass name::class##name = {#name, schema, base, &name::CreateObject}; \
    const CRuntimeClass* name::GetRuntimeClass() const {                                \
        return &name::class##name;                                                      \
    }                                                                                   \
    std::shared_ptr<CObject> name::CreateObject() {                                     \
        return make();                                                                  \
    }
