#pragma once
// A text of the text table meant for a dialog. It is stored as a plain text whose
// text reads "date;title;body" (the date as year-month-day, or empty); loading splits
// it, keeps the body as the text and files the item under category 9 (key letter J).

#include <cstdint>
#include <string>

#include "formats/ItemTextList.h"

class CItemDialogList : public CItemTextList {
    DECLARE_SERIAL(CItemDialogList)
public:
    static constexpr uint32_t kDialogCategory = 9;

    CItemDialogList() = default;

    void Serialize(CArchive& ar) override;

    uint16_t m_wYear = 0;
    uint8_t m_byMonth = 0;
    uint8_t m_byDay = 0;
    std::string m_strTitle;
    int32_t m_nMajorKind = 0;  // the stored category / 100
    int32_t m_nMinorKind = 0;  // the stored category % 100
};
