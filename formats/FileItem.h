#pragma once
// One file or folder of a release, or one part of a file, with the place of its data
// in a package file.

#include <cstdint>
#include <string>

#include "formats/FileStatus.h"
#include "formats/Object.h"
#include "formats/Time.h"

class CFileItem : public CObject {
    DECLARE_SERIAL(CFileItem)
public:
    CFileItem() = default;
    CFileItem(const CFileItem&) = default;
    CFileItem& operator=(const CFileItem&) = default;

    // 28 bytes, four strings, then 29 bytes.
    void Serialize(CArchive& ar) override;

    // The entry's path below the game folder, in the catalogue's backslash form.
    std::string GetPath() const { return m_strFolder + m_strName; }

    uint32_t m_bDirectory = 1;  // 1: a folder entry, 0: a file entry
    CTime m_time;
    uint16_t m_wMoreParts = 0;  // nonzero: the file goes on in the part m_wPartIndex + 1
    uint16_t m_wPartIndex = 0;
    uint32_t m_dwStoredSize = 0;
    uint32_t m_dwFileSize = 0;    // the whole installed file
    uint32_t m_dwPartLength = 0;  // this part's run of chunks in its package file
    uint32_t m_dwPartOffset = 0;  // where that run starts
    std::string m_strServerFolder;
    std::string m_strPackage;  // the package file holding this part; "" for none
    std::string m_strFolder;   // below the game folder, with a trailing "\"; "" for the game folder
    std::string m_strName;
    CFileStatus m_status;  // applied to the unpacked file (the last part's)
    uint32_t m_dwReserved1 = 0;
    uint32_t m_dwReserved2 = 0;
    uint32_t m_dwReserved3 = 0;
};
