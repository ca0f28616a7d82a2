/*
 * Archives an entry; storing capitalises the object's own strings, so saving also changes the
 * entry in memory.
 */
#include "formats/ImgPakList.h"

#include "formats/Archive.h"
#include "formats/MbcsText.h"

IMPLEMENT_SERIAL(CImgPakList, &CObject::classCObject, 1)

void CImgPakList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        m_strText1 = MbsUpper(m_strText1);
        m_strText2 = MbsUpper(m_strText2);
    }
    ar.Field(m_strText1);
    ar.Field(m_strText2);
    ar.Field(m_wValue);
    ar.Field(m_dwValue1);
    ar.Field(m_dwValue2);
}
