#pragma once
// One file or folder of a release, or one part of a file, with the place of its data
// in a package file.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "formats/FileStatus.h"
#include "formats/Object.h"
#include "formats/PoolAllocator.h"
#include "formats/SharedText.h"
#include "formats/ShortText.h"
#include "formats/Time.h"

class CFileItem : public CObject {
    DECLARE_SERIAL(CFileItem)
public:
    CFileItem() = default;
    CFileItem(const CFileItem&) = default;
    CFileItem& operator=(const CFileItem&) = default;

    // A new item, made as the catalogue's own are (a default one, or a copy): a release
    // holds one per file and part, so they come from a pool of their size.
    template <class... Args>
    static std::shared_ptr<CFileItem> Make(Args&&... args) {
        return std::allocate_shared<CFileItem>(CPoolAllocator<CFileItem>(),
                                               std::forward<Args>(args)...);
    }

    // 28 bytes, four strings, then 29 bytes.
    void Serialize(CArchive& ar) override;

    // The entry's path below the game folder, in the catalogue's backslash form.
    std::string GetPath() const { return m_strFolder + m_strName; }

    // The texts that repeat across a release's entries are shared; the name is held
    // inline. The fields lie in this order so that the item packs into few bytes: a
    // release holds one item per file and part.
    uint32_t m_bDirectory = 1;  // 1: a folder entry, 0: a file entry
    CTime m_time;
    uint16_t m_wMoreParts = 0;  // nonzero: the file goes on in the part m_wPartIndex + 1
    uint16_t m_wPartIndex = 0;
    uint32_t m_dwStoredSize = 0;
    uint32_t m_dwFileSize = 0;    // the whole installed file
    uint32_t m_dwPartLength = 0;  // this part's run of chunks in its package file
    uint32_t m_dwPartOffset = 0;  // where that run starts
    CFileStatus m_status;  // applied to the unpacked file (the last part's)
    uint32_t m_dwReserved1 = 0;
    uint32_t m_dwReserved2 = 0;
    uint32_t m_dwReserved3 = 0;
    CSharedText m_strServerFolder;
    CSharedText m_strPackage;  // the package file holding this part; "" for none
    CSharedText m_strFolder;   // below the game folder, with a trailing "\"; "" for the game folder
    CShortText m_strName;
};
