/*
 * Passes a package entry's fields to the archive in a fixed order, which is the stored layout:
 * reordering calls breaks existing catalogues.
 */
#include "formats/CompressItem.h"

#include "formats/Archive.h"

IMPLEMENT_SERIAL(CCompressItem, &CObject::classCObject, 1)

void CCompressItem::Serialize(CArchive& ar) {
    ar.Field(m_time);
    ar.Field(m_wReserved1);
    ar.Field(m_wReserved2);
    ar.Field(m_dwLength);
    ar.Field(m_strFolder);
    ar.Field(m_strName);
    m_status.Serialize(ar);
    ar.Field(m_dwReserved1);
    ar.Field(m_dwReserved2);
}
