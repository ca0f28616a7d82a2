/*
 * Lays out a catalogue entry in an archive, where the order of the calls, not of the members, is
 * the format.
 */
#include "formats/FileItem.h"

#include "formats/Archive.h"

IMPLEMENT_SERIAL_MADE_BY(CFileItem, &CObject::classCObject, 1, CFileItem::Make<>)

void CFileItem::Serialize(CArchive& ar) {
    ar.Field(m_bDirectory);
    ar.Field(m_time);
    ar.Field(m_wMoreParts);
    ar.Field(m_wPartIndex);
    ar.Field(m_dwStoredSize);
    ar.Field(m_dwFileSize);
    ar.Field(m_dwPartLength);
    ar.Field(m_dwPartOffset);
    ar.Field(m_strServerFolder);
    ar.Field(m_strPackage);
    ar.Field(m_strFolder);
    ar.Field(m_strName);
    // Takes 17 of the closing 29 bytes, as three 4-byte fields follow.
    m_status.Serialize(ar);
    ar.Field(m_dwReserved1);
    ar.Field(m_dwReserved2);
    ar.Field(m_dwReserved3);
}
