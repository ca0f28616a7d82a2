/*
 * Converts a status to and from the system's form, and archives it with one sequence of Field
 * calls that serves both directions, so their order is the stored layout.
 */
#include "formats/FileStatus.h"

#include "formats/Archive.h"

void CFileStatus::Serialize(CArchive& ar) {
    ar.Field(m_ctime);
    ar.Field(m_mtime);
    ar.Field(m_atime);
    ar.Field(m_size);
    ar.Field(m_attribute);
}

os::CFileStatus CFileStatus::ToOs() const {
    os::CFileStatus out;
    out.m_ctime = m_ctime.GetTime();
    out.m_mtime = m_mtime.GetTime();
    out.m_atime = m_atime.GetTime();
    out.m_size = m_size;
    out.m_attribute = m_attribute;
    return out;
}

CFileStatus CFileStatus::FromOs(const os::CFileStatus& status) {
    CFileStatus out;
    out.m_ctime = CTime::FromSeconds(status.m_ctime);
    out.m_mtime = CTime::FromSeconds(status.m_mtime);
    out.m_atime = CTime::FromSeconds(status.m_atime);
    // A file of 4 GiB plus 5 bytes is recorded as 5.
    out.m_size = static_cast<uint32_t>(status.m_size);
    out.m_attribute = status.m_attribute;
    return out;
}
