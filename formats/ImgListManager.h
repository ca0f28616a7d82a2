#pragma once
// A list of image pack entries, a class that archives of the text table's kind may
// hold: a string, the number of elements (not trusted when reading), then the list.

#include <string>

#include "formats/ObList.h"

class CImgListManager : public CObList {
    DECLARE_SERIAL(CImgListManager)
public:
    CImgListManager() = default;

    void Serialize(CArchive& ar) override;

    std::string m_strName;
};
