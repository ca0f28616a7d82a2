#pragma once
// What the last check learnt of each installed file: its status (device, inode, size,
// modification and change times in nanoseconds) and its MD5 digest, kept in the fix
// folder. A file whose status still matches its record takes the recorded digest
// instead of being read again; any difference, and a record written so soon after the
// file's last change that a change in the same clock tick could have gone unseen, reads
// the file again.
//
// The file holds a head (its own magic and version, the game folder and its device),
// one fixed-size record per path, the number of records and a checksum of all bytes
// before it. Paths are kept only as 64-bit keys (PathKey): the cache never names a file
// that could be opened or written, and a key that two paths share would still have to
// match the other file's device and inode. Anything damaged, truncated or written for
// another folder is ignored as a whole, and every file is read again.
//
// In memory a check keeps, per file it will examine, only a status fingerprint, the
// record's time and the digest (28 bytes); the new cache is written as the check goes and put in
// place only when the check ran to its end, so a stopped or failed check leaves the last one.

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FileManager.h"

class CReplacementFile;

class CDigestCache {
public:
    struct CStatus {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t mtimeNs = 0;
        int64_t ctimeNs = 0;
    };
    // One record as the file holds it.
    struct CRecord {
        uint64_t key = 0;
        CStatus status;
        int64_t writtenNs = 0;  // when the record was written (the system clock)
        uint8_t digest[16] = {};
    };

    static constexpr uint32_t kVersion = 1;
    // A record written less than this long after its file's last change is not trusted.
    static constexpr int64_t kRacyNs = 2'000'000'000;

    static CStatus StatusOf(const struct stat& st);
    // The key of the relative path folder + name.
    static uint64_t PathKey(std::string_view folder, std::string_view name);
    // Nanoseconds of the system clock, as file times count them.
    static int64_t NowNs();

    // `gameFolder` ends with "/"; the cache is `cachePath`.
    CDigestCache(std::string cachePath, std::string gameFolder);
    ~CDigestCache();
    CDigestCache(const CDigestCache&) = delete;
    CDigestCache& operator=(const CDigestCache&) = delete;

    // With `ignore` set no record is taken (every file is read); the cache is still
    // written anew.
    void IgnoreRecords(bool ignore) { m_bIgnoreRecords = ignore; }

    // The records of `count` paths, path i being the one whose key is key(i); what
    // Lookup answers from. Without a usable cache no path has a record.
    void Load(size_t count, const std::function<uint64_t(size_t)>& key);
    // The recorded digest of path i, and when it was recorded, when its status
    // matches; safe from any thread while nothing else changes the cache.
    bool Lookup(size_t i, const CStatus& status, uint8_t (&digest)[16], int64_t& writtenNs) const;
    // How many lookups were answered, and the bytes Load keeps (for measurements).
    size_t Answered() const { return m_nAnswered.load(std::memory_order_relaxed); }
    size_t MemoryBytes() const { return m_slots.capacity() * sizeof(CSlot); }

    // Writing a new cache: the records go to a file beside the cache, which Commit puts
    // in its place; one not committed is dropped (also by the destructor).
    bool Begin();
    // A record taken from the cache keeps the time it was first written at (`writtenNs`,
    // which Lookup gives to the second); a fresh one (writtenNs 0) is written now.
    void Add(uint64_t key, const CStatus& status, const uint8_t (&digest)[16],
             int64_t writtenNs = 0);
    void Add(const CRecord& record);
    bool Commit();
    void Abandon();

    // After an installation: the records of these entries' files are replaced by fresh
    // ones (each file read once more), the others kept as they are. False when the new
    // cache could not be written; the old one then stays, whose records of the replaced
    // files no longer match their status.
    bool RecordInstalled(const CFileManager::ItemList& installed);

    // Every record of the cache file at `path`; false when it is damaged or foreign to
    // `gameFolder`. For tools and tests.
    static bool ReadAll(const std::string& path, const std::string& gameFolder,
                        std::vector<CRecord>& records);

private:
    // 28 bytes: the fingerprint in halves, so that nothing pads the slot to 32.
    struct CSlot {
        uint32_t fingerprint[2] = {};  // of the recorded status; 0: no record
        // When the record was written, in whole seconds: kept to the second, never
        // later, so that a record that is carried on never looks more settled.
        uint32_t writtenSeconds = 0;
        uint8_t digest[16] = {};
    };
    static_assert(sizeof(CSlot) == 28);
    static uint64_t Fingerprint(const CStatus& status);
    // Streams the records of the cache to `each`; false, possibly after some records,
    // when the file is damaged, truncated or foreign.
    static bool Read(const std::string& path, const std::string& gameFolder,
                     const std::function<void(const CRecord&)>& each);
    bool Flush();

    std::string m_strPath;
    std::string m_strGameFolder;
    bool m_bIgnoreRecords = false;
    std::vector<CSlot> m_slots;
    mutable std::atomic<size_t> m_nAnswered{0};

    std::unique_ptr<CReplacementFile> m_pWriting;
    std::vector<uint8_t> m_buffer;
    uint64_t m_nWritten = 0;  // records
    uint64_t m_nChecksum = 0;
    bool m_bWriteFailed = false;
};
