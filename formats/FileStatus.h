#pragma once
// A file's status as catalogues store it: three 32-bit times, a 32-bit size and the
// attribute byte. The operating system's wider status converts to and from it where
// a file's status is read or applied.

#include <cstdint>

#include "formats/Time.h"
#include "platform/os/FileSystem.h"

class CArchive;

struct CFileStatus {
    CTime m_ctime;  // creation
    CTime m_mtime;  // last modification
    CTime m_atime;  // last access
    uint32_t m_size = 0;
    uint8_t m_attribute = 0;

    os::CFileStatus ToOs() const;
    // Times clamp into 32 bits; a size beyond 32 bits keeps its low 32 bits, as the
    // format cannot hold more.
    static CFileStatus FromOs(const os::CFileStatus& status);

    // The archived form: the three times, the size, the attribute.
    void Serialize(CArchive& ar);
};
