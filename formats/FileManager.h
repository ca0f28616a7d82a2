#pragma once
// The file catalogue: one release of the game's installed files (the entry list of
// CFileItem) and the package files that carry their data (m_compressList). Files are
// object archives that start with the catalogue's own fields: the header string, the
// version and the time, in the full form also a reserved DWORD and the time text;
// then the package list and the entry list.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/CompressItem.h"
#include "formats/CompressList.h"
#include "formats/FileItem.h"
#include "formats/Object.h"
#include "formats/Time.h"
#include "platform/gui/ProgressWindow.h"

class CDigestCache;

class CFileManager : public CObject {
    DECLARE_SERIAL(CFileManager)
public:
    using ItemList = std::vector<std::shared_ptr<CFileItem>>;

    // File signatures, compared exactly; the short one is the full one's first 28 bytes.
    static constexpr const char* kFullHeader =
        "Morvane #$@(HKL! #!#(!# #!KJ Talsi 20050101 File Manager";
    static constexpr const char* kShortHeader = "Morvane #$@(HKL! #!#(!# #!KJ";
    static constexpr uint32_t kVersion = 0x20000;  // 2.0
    // Short-form files are refused for expected versions from this one on.
    static constexpr uint32_t kShortFormLastVersion = 2000;
    static constexpr const char* kUnknownFormatText =
        "Cannot Read This File\nUnknown formatted File\n";

    CFileManager();
    ~CFileManager() override;
    CFileManager(const CFileManager&) = delete;
    CFileManager& operator=(const CFileManager&) = delete;

    // Whether `path` holds a catalogue of `expectedVersion`; reads only the header and
    // the version, and keeps the version read in m_dwVersion.
    bool CheckFile(const std::string& path, uint32_t expectedVersion);
    // Appends the file's packages and entries. False when the file cannot be opened or
    // its data cannot be read; the catalogue is then exactly as it was. An unknown header
    // shows a message box, reads no list and still returns true.
    bool Load(const std::string& path);
    // Writes the catalogue atomically (a temporary file beside `path`, renamed over it).
    // False when it cannot be written, or when the header is not the full one (the
    // full-form head that is always written would not read back under another header).
    bool Save(const std::string& path);

    void SetVersion(uint32_t major, uint32_t minor);
    void SetBaseFolder(const std::string& folder) { m_strBaseFolder = folder; }
    // Empties the entry list; the package list stays.
    void RemoveAllItems() { m_itemList.clear(); }
    // The first entry with this folder and name (letter case ignored) and part index.
    CFileItem* FindPart(const std::string& folder, const std::string& name,
                        uint16_t partIndex) const;

    void Serialize(CArchive& ar) override;

    // The entry list, in file order.
    const ItemList& Items() const { return m_itemList; }
    size_t GetCount() const { return m_itemList.size(); }
    bool IsEmpty() const { return m_itemList.empty(); }
    void AddTail(std::shared_ptr<CFileItem> item) { m_itemList.push_back(std::move(item)); }

    // Version comparison (defined in Compare.cpp):
    //   gameFolder ends with "/"; digestListPath is the digest list to use;
    //   leaveAttributes = true never changes an attribute (read-only inspection);
    //   a set *stop ends it with 0 (a cancelled job), before the next entry or
    //   during the digest of a file;
    //   with a digest cache, a file whose status matches its record takes the recorded
    //   digest unread, and the cache is written anew when the comparison ends with 1.
    // The installed files are hashed on CheckThreadCount() threads (CheckThreads.h);
    // all else happens on the calling thread, in entry order, as with one thread.
    int Compare(const std::string& gameFolder, const CFileManager* server,
                gui::IProgressWindow* progress, const std::string& digestListPath,
                bool leaveAttributes = false, const std::atomic<bool>* stop = nullptr,
                CDigestCache* cache = nullptr);
    void AddCompressItem(const CCompressItem* item);
    // Extraction (defined in Extract.cpp): tempFolder and gameFolder end with "/"; done may be
    // null.
    int Extract(const std::string& tempFolder, const std::string& gameFolder, CFileManager* done,
                gui::IProgressWindow* progress);
    int CountFilesToExtract() const;

    std::string m_strHeader;
    uint32_t m_dwVersion = kVersion;
    uint32_t m_dwReserved = 0;
    CTime m_time;
    std::string m_strBaseFolder;
    CCompressList m_compressList;

private:
    ItemList m_itemList;
};
