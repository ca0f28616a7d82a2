#pragma once
// One package file of a catalogue: where it lies on the patch server and its size.

#include <cstdint>
#include <string>

#include "formats/FileStatus.h"
#include "formats/Object.h"
#include "formats/Time.h"

class CCompressItem : public CObject {
    DECLARE_SERIAL(CCompressItem)
public:
    CCompressItem() = default;
    CCompressItem(const CCompressItem&) = default;
    CCompressItem& operator=(const CCompressItem&) = default;

    // 12 bytes, the folder and the name, then 25 bytes.
    void Serialize(CArchive& ar) override;

    CTime m_time;
    uint16_t m_wReserved1 = 0;
    uint16_t m_wReserved2 = 0;
    uint32_t m_dwLength = 0;
    std::string m_strFolder;  // on the patch server, relative to its patch root
    std::string m_strName;
    CFileStatus m_status;  // m_size: the package file's size, which makes a fetched one complete
    uint32_t m_dwReserved1 = 0;
    uint32_t m_dwReserved2 = 0;
};
