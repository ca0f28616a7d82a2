#pragma once
// The package list of a catalogue: its package files in file order. Archived exactly
// as a plain list.

#include <memory>
#include <string>
#include <vector>

#include "formats/CompressItem.h"
#include "formats/ObList.h"

class CCompressList : public CObject {
    DECLARE_SERIAL(CCompressList)
public:
    using ItemList = std::vector<std::shared_ptr<CCompressItem>>;

    CCompressList() = default;
    CCompressList(const CCompressList&) = delete;
    CCompressList& operator=(const CCompressList&) = delete;

    void Serialize(CArchive& ar) override { SerializeObList(ar, m_list); }

    // The first package whose name equals `name` exactly (letter case counts); null if none.
    CCompressItem* FindByName(const std::string& name) const;

    const ItemList& Items() const { return m_list; }
    size_t GetCount() const { return m_list.size(); }
    bool IsEmpty() const { return m_list.empty(); }
    void AddTail(std::shared_ptr<CCompressItem> item) { m_list.push_back(std::move(item)); }
    void RemoveAll() { m_list.clear(); }
    // Drops the elements after the first `count` (undoes appends).
    void Truncate(size_t count) {
        if (count < m_list.size()) m_list.resize(count);
    }

private:
    ItemList m_list;
};
