#pragma once
// Lists of archived objects: a count, then one object record per element, head first.
// Loading appends after what the list already holds. A list of a given class takes
// only objects of that class (or of classes derived from it) and no null elements: an
// element of any other kind fails the archive, so that no entry is ever used as
// something it is not. The plain CObList takes any object, null included.

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/Archive.h"
#include "formats/Object.h"

template <class T>
void SerializeObList(CArchive& ar, std::vector<std::shared_ptr<T>>& list) {
    if (ar.IsStoring()) {
        ar.WriteCount(list.size());
        for (const auto& element : list) ar.WriteObject(element.get());
        return;
    }
    // Every record starts with its 2-byte tag.
    uint32_t count = ar.ReadCount(2);
    // A count is only a claim until its records are read: lists nested in one another
    // must not each reserve room for the whole file.
    constexpr uint32_t kReserveAtMost = 4096;
    list.reserve(list.size() + (count < kReserveAtMost ? count : kReserveAtMost));
    for (uint32_t i = 0; i < count && !ar.Failed(); ++i) {
        std::shared_ptr<CObject> object = ar.ReadObject();
        if (ar.Failed()) break;
        if constexpr (std::is_same_v<T, CObject>) {
            list.push_back(std::move(object));
        } else {
            std::shared_ptr<T> typed = std::dynamic_pointer_cast<T>(object);
            if (!typed) {
                ar.Fail(object ? std::string("list element of class ") +
                                     object->GetRuntimeClass()->m_lpszClassName
                               : std::string("null list element"));
                break;
            }
            list.push_back(std::move(typed));
        }
    }
}

class CObList : public CObject {
public:
    const CRuntimeClass* GetRuntimeClass() const override { return &classCObList; }
    void Serialize(CArchive& ar) override { SerializeObList(ar, m_list); }

    std::vector<std::shared_ptr<CObject>> m_list;
};
