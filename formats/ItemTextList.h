#pragma once
// One text of the text table, filed under the key made from its category, number and
// index.

#include <cstdint>
#include <string>

#include "formats/Object.h"

class CItemTextList : public CObject {
    DECLARE_SERIAL(CItemTextList)
public:
    CItemTextList() = default;

    // Category, number, index, text.
    void Serialize(CArchive& ar) override;

    // "%c%05d_%d" of the letter 'A' + category, the number and the index ("A00012_3").
    std::string GetKey() const;

    uint32_t m_dwCategory = 0;
    uint32_t m_dwNumber = 0;
    uint32_t m_dwIndex = 0;
    std::string m_strText;
};
