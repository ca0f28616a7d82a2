/*
 * Archives the name, an element count that loading reads only to step past, then the list.
 */
#include "formats/ImgListManager.h"

#include "formats/Archive.h"

IMPLEMENT_SERIAL(CImgListManager, &classCObList, 1)

void CImgListManager::Serialize(CArchive& ar) {
    ar.Field(m_strName);
    if (ar.IsStoring())
        ar.WriteDword(static_cast<uint32_t>(m_list.size()));
    else
        ar.ReadDword();
    SerializeObList(ar, m_list);
}
