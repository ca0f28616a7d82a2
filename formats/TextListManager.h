#pragma once
// The text table ("textlist.mst"): the program's message texts under their text keys.
// The file holds the name "ZtMsgList Table", the number of texts, then the text map.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "formats/MapStringToOb.h"
#include "formats/Object.h"

class CTextListManager : public CObject {
    DECLARE_SERIAL(CTextListManager)
public:
    static constexpr const char* kTableName = "ZtMsgList Table";

    CTextListManager() = default;
    CTextListManager(const CTextListManager&) = delete;
    CTextListManager& operator=(const CTextListManager&) = delete;

    // Adds the file's texts. False when the file cannot be opened or its data cannot be
    // read; the table is then exactly as it was.
    bool Load(const std::string& path);

    void Serialize(CArchive& ar) override;

    // The item filed under `key` (a text item, or another archived object), or null.
    CObject* Lookup(const std::string& key) const;
    const CMapStringToOb& Texts() const { return m_textMap; }
    size_t GetCount() const { return m_textMap.size(); }
    void SetAt(const std::string& key, std::shared_ptr<CObject> item) {
        m_textMap.insert_or_assign(key, std::move(item));
    }

private:
    CMapStringToOb m_textMap;
    // Items by 16-bit number; kept for the format, never filled here.
    std::unordered_map<uint16_t, std::shared_ptr<CObject>> m_numberMap;
};
