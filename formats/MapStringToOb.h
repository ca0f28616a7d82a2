#pragma once
// Maps from strings to archived objects: a count, then per association its key (a
// string) and its value (an object record), in the map's own order. Loading inserts
// the associations one by one; a later equal key replaces the earlier value.

#include <memory>
#include <string>
#include <unordered_map>

#include "formats/Archive.h"
#include "formats/Object.h"

using CMapStringToOb = std::unordered_map<std::string, std::shared_ptr<CObject>>;

inline void SerializeStringMap(CArchive& ar, CMapStringToOb& map) {
    if (ar.IsStoring()) {
        ar.WriteCount(map.size());
        for (auto& [key, value] : map) {
            ar.WriteString(key);
            ar.WriteObject(value.get());
        }
        return;
    }
    // A key takes at least its 1-byte length, a value its 2-byte tag.
    uint32_t count = ar.ReadCount(3);
    for (uint32_t i = 0; i < count && !ar.Failed(); ++i) {
        std::string key = ar.ReadString();
        std::shared_ptr<CObject> value = ar.ReadObject();
        if (ar.Failed()) break;
        map.insert_or_assign(std::move(key), std::move(value));
    }
}
