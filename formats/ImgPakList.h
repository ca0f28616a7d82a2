#pragma once
// An image pack entry, a class that archives of the text table's kind may hold:
// two strings, a WORD and two DWORDs. Both strings are written in capitals.

#include <cstdint>
#include <string>

#include "formats/Object.h"

class CImgPakList : public CObject {
    DECLARE_SERIAL(CImgPakList)
public:
    CImgPakList() = default;

    void Serialize(CArchive& ar) override;

    std::string m_strText1;
    std::string m_strText2;
    uint16_t m_wValue = 0;
    uint32_t m_dwValue1 = 0;
    uint32_t m_dwValue2 = 0;
};
