#include "formats/DigestCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "formats/MD5.h"
#include "formats/ReplacementFile.h"
#include "platform/os/FileSystem.h"
#include "platform/os/MappedAllocator.h"
#include "platform/os/ScopedFd.h"

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', 'X', 'D', 'G', 'S', 'T'};
constexpr size_t kHeadWords = 3;    // magic, version and folder length, device
constexpr size_t kRecordWords = 9;  // key, five status words, written, two digest words
constexpr size_t kRecordBytes = kRecordWords * 8;
constexpr size_t kMaxFolderBytes = 4096;
constexpr size_t kChunkRecords = 910;  // about 64 KiB a read or a write
constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

// The checksum of the file: over its 8-byte words, in order.
struct CChecksum {
    uint64_t value = 0x6A09E667F3BCC908ull;
    void Add(uint64_t word) {
        value = (value ^ word) * kMul;
        value ^= value >> 29;
    }
};

uint64_t HashText(std::string_view text, uint64_t seed) {
    uint64_t h = seed ^ (text.size() * kMul);
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        h = Mix(h ^ word);
    }
    uint64_t tail = 0;
    if (i < text.size()) std::memcpy(&tail, text.data() + i, text.size() - i);  // an empty view may have no data
    return Mix(h ^ tail ^ 0x80);
}

// Reads exactly `size` bytes; false at an end or error before them.
bool ReadExactly(int fd, void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

uint64_t FolderDevice(const std::string& folder) {
    struct stat st;
    return ::stat(os::FsPath(folder).c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_dev) : 0;
}

// The head's words after the magic: version and folder length, device; then the
// folder, padded with zeros to whole words.
std::vector<uint64_t> HeadWords(const std::string& folder) {
    std::vector<uint64_t> words(kHeadWords + (folder.size() + 7) / 8, 0);
    std::memcpy(&words[0], kMagic, 8);
    words[1] = uint64_t{CDigestCache::kVersion} | uint64_t{folder.size()} << 32;
    words[2] = FolderDevice(folder);
    std::memcpy(&words[kHeadWords], folder.data(), folder.size());
    return words;
}

bool DigestBytes(const std::string& text, uint8_t (&digest)[16]) {
    if (text.size() != 32) return false;
    for (size_t i = 0; i < 16; ++i) {
        auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
        digest[i] = static_cast<uint8_t>(value(text[2 * i]) << 4 | value(text[2 * i + 1]));
    }
    return true;
}

}  // namespace

CDigestCache::CStatus CDigestCache::StatusOf(const struct stat& st) {
    CStatus status;
    status.device = static_cast<uint64_t>(st.st_dev);
    status.inode = static_cast<uint64_t>(st.st_ino);
    status.size = static_cast<uint64_t>(st.st_size);
    status.mtimeNs = int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
    status.ctimeNs = int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
    return status;
}

uint64_t CDigestCache::PathKey(std::string_view folder, std::string_view name) {
    return Mix(HashText(folder, 0x243F6A8885A308D3ull) * kMul ^
               HashText(name, 0x13198A2E03707344ull));
}

int64_t CDigestCache::NowNs() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

uint64_t CDigestCache::Fingerprint(const CStatus& status) {
    uint64_t h = Mix(status.device ^ 0x452821E638D01377ull);
    for (uint64_t word : {status.inode, status.size, static_cast<uint64_t>(status.mtimeNs),
                          static_cast<uint64_t>(status.ctimeNs)})
        h = Mix(h * kMul ^ word);
    return h | 1;  // 0 marks a path without a record
}

CDigestCache::CDigestCache(std::string cachePath, std::string gameFolder)
    : m_strPath(std::move(cachePath)), m_strGameFolder(std::move(gameFolder)) {}

CDigestCache::~CDigestCache() {
    Abandon();
}

bool CDigestCache::Read(const std::string& path, const std::string& gameFolder,
                        const std::function<void(const CRecord&)>& each) {
    os::CScopedFd file(::open(os::FsPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const std::vector<uint64_t> expected = HeadWords(gameFolder);
    if (gameFolder.size() > kMaxFolderBytes) return false;
    // The head as this folder's cache has it; any other is foreign (another version,
    // folder or device) or damaged.
    std::vector<uint64_t> head(expected.size());
    if (!ReadExactly(file.Get(), head.data(), head.size() * 8) || head != expected) return false;
    const uint64_t headBytes = head.size() * 8;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size < headBytes + 16 || (size - headBytes - 16) % kRecordBytes) return false;
    const uint64_t count = (size - headBytes - 16) / kRecordBytes;

    CChecksum sum;
    for (uint64_t word : head) sum.Add(word);
    std::vector<uint64_t> chunk(kChunkRecords * kRecordWords);
    for (uint64_t done = 0; done < count;) {
        const size_t records = static_cast<size_t>(std::min<uint64_t>(kChunkRecords, count - done));
        if (!ReadExactly(file.Get(), chunk.data(), records * kRecordBytes)) return false;
        for (size_t r = 0; r < records; ++r) {
            const uint64_t* w = &chunk[r * kRecordWords];
            for (size_t i = 0; i < kRecordWords; ++i) sum.Add(w[i]);
            CRecord record;
            record.key = w[0];
            record.status = {w[1], w[2], w[3], static_cast<int64_t>(w[4]),
                             static_cast<int64_t>(w[5])};
            record.writtenNs = static_cast<int64_t>(w[6]);
            std::memcpy(record.digest, &w[7], 16);
            each(record);
        }
        done += records;
    }
    uint64_t tail[2];
    if (!ReadExactly(file.Get(), tail, sizeof tail) || tail[0] != count) return false;
    sum.Add(tail[0]);
    return tail[1] == sum.value;
}

bool CDigestCache::ReadAll(const std::string& path, const std::string& gameFolder,
                           std::vector<CRecord>& records) {
    records.clear();
    return Read(path, gameFolder, [&](const CRecord& record) { records.push_back(record); });
}

void CDigestCache::Load(size_t count, const std::function<uint64_t(size_t)>& key) {
    m_slots.clear();
    m_slots.shrink_to_fit();
    if (m_bIgnoreRecords || count == 0) return;
    // The records come in the order of the check that wrote them, which is that of
    // the paths whenever the catalogue is the same: each is first taken as the next
    // path's. Past the first that is not, open addressing over the paths (index + 1, 0
    // free; a path that comes more than once has an index each), made then and only
    // needed while the file is read: on pages of its own, it gives them back when it
    // goes.
    size_t next = 0;
    size_t mask = 0;
    std::vector<uint32_t, os::CMappedAllocator<uint32_t>> table;
    auto fill = [&](size_t i, const CRecord& record) {
        const uint64_t fingerprint = Fingerprint(record.status);
        m_slots[i].fingerprint[0] = static_cast<uint32_t>(fingerprint);
        m_slots[i].fingerprint[1] = static_cast<uint32_t>(fingerprint >> 32);
        m_slots[i].writtenSeconds = static_cast<uint32_t>(
            std::clamp<int64_t>(record.writtenNs / 1'000'000'000, 1, UINT32_MAX));
        std::memcpy(m_slots[i].digest, record.digest, 16);
    };
    const bool whole = Read(m_strPath, m_strGameFolder, [&](const CRecord& record) {
        if (m_slots.empty()) m_slots.resize(count);
        // A change in the same tick as the last one, after the record was taken, would
        // leave the status as it was: such a record is not trusted.
        const int64_t changed = std::max(record.status.mtimeNs, record.status.ctimeNs);
        const bool trusted = record.writtenNs - changed >= kRacyNs;
        if (table.empty() && next < count && key(next) == record.key) {
            if (trusted) fill(next, record);
            ++next;
            return;
        }
        if (table.empty()) {
            size_t size = 16;
            while (size < count * 2) size *= 2;
            mask = size - 1;
            table.assign(size, 0);
            for (size_t i = 0; i < count; ++i) {
                size_t slot = Mix(key(i)) & mask;
                while (table[slot]) slot = (slot + 1) & mask;
                table[slot] = static_cast<uint32_t>(i + 1);
            }
        }
        if (!trusted) return;
        for (size_t slot = Mix(record.key) & mask; table[slot]; slot = (slot + 1) & mask) {
            const size_t i = table[slot] - 1;
            if (key(i) == record.key) fill(i, record);
        }
    });
    if (!whole) {
        m_slots.clear();
        m_slots.shrink_to_fit();
    }
}

bool CDigestCache::Lookup(size_t i, const CStatus& status, uint8_t (&digest)[16],
                          int64_t& writtenNs) const {
    if (i >= m_slots.size()) return false;
    const uint64_t fingerprint = Fingerprint(status);
    if (m_slots[i].fingerprint[0] != static_cast<uint32_t>(fingerprint) ||
        m_slots[i].fingerprint[1] != static_cast<uint32_t>(fingerprint >> 32))
        return false;
    std::memcpy(digest, m_slots[i].digest, 16);
    writtenNs = int64_t{m_slots[i].writtenSeconds} * 1'000'000'000;
    m_nAnswered.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool CDigestCache::Begin() {
    Abandon();
    if (m_strGameFolder.size() > kMaxFolderBytes) return false;
    m_pWriting = std::make_unique<CReplacementFile>();
    std::string error;
    if (!m_pWriting->Create(os::FsPath(m_strPath), error)) {
        m_pWriting.reset();
        return false;
    }
    m_bWriteFailed = false;
    m_nWritten = 0;
    m_nChecksum = CChecksum{}.value;
    m_buffer.clear();
    m_buffer.reserve(kChunkRecords * kRecordBytes + 64);
    CChecksum sum;
    for (uint64_t word : HeadWords(m_strGameFolder)) {
        sum.Add(word);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
        m_buffer.insert(m_buffer.end(), bytes, bytes + 8);
    }
    m_nChecksum = sum.value;
    return true;
}

void CDigestCache::Add(uint64_t key, const CStatus& status, const uint8_t (&digest)[16],
                       int64_t writtenNs) {
    CRecord record{key, status, writtenNs ? writtenNs : NowNs(), {}};
    std::memcpy(record.digest, digest, 16);
    Add(record);
}

void CDigestCache::Add(const CRecord& record) {
    if (!m_pWriting || m_bWriteFailed) return;
    uint64_t words[kRecordWords] = {record.key,
                                    record.status.device,
                                    record.status.inode,
                                    record.status.size,
                                    static_cast<uint64_t>(record.status.mtimeNs),
                                    static_cast<uint64_t>(record.status.ctimeNs),
                                    static_cast<uint64_t>(record.writtenNs)};
    std::memcpy(&words[7], record.digest, 16);
    CChecksum sum{m_nChecksum};
    for (uint64_t word : words) sum.Add(word);
    m_nChecksum = sum.value;
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    m_buffer.insert(m_buffer.end(), bytes, bytes + kRecordBytes);
    ++m_nWritten;
    if (m_buffer.size() >= kChunkRecords * kRecordBytes) m_bWriteFailed = !Flush();
}

bool CDigestCache::Flush() {
    std::string error;
    const bool ok = m_pWriting->Write(m_buffer.data(), m_buffer.size(), error);
    m_buffer.clear();
    return ok;
}

bool CDigestCache::Commit() {
    if (!m_pWriting) return false;
    CChecksum sum{m_nChecksum};
    sum.Add(m_nWritten);
    const uint64_t tail[2] = {m_nWritten, sum.value};
    const auto* bytes = reinterpret_cast<const uint8_t*>(tail);
    m_buffer.insert(m_buffer.end(), bytes, bytes + sizeof tail);
    // No sync: a cache a power cut damages fails its checksum, and every file is read.
    std::string error;
    const bool ok = !m_bWriteFailed && Flush() && m_pWriting->Commit(error);
    if (!ok) m_pWriting->Abandon();
    m_pWriting.reset();
    std::vector<uint8_t>().swap(m_buffer);
    return ok;
}

void CDigestCache::Abandon() {
    if (m_pWriting) m_pWriting->Abandon();
    m_pWriting.reset();
    std::vector<uint8_t>().swap(m_buffer);
}

bool CDigestCache::RecordInstalled(const CFileManager::ItemList& installed) {
    std::vector<uint64_t> keys;
    keys.reserve(installed.size());
    for (const auto& entry : installed)
        keys.push_back(PathKey(entry->m_strFolder.view(), entry->m_strName.view()));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    if (!Begin()) return false;
    const bool kept = Read(m_strPath, m_strGameFolder, [&](const CRecord& record) {
        if (!std::binary_search(keys.begin(), keys.end(), record.key)) Add(record);
    });
    // A cache that is damaged keeps nothing.
    if (!kept && !Begin()) return false;

    bool any = false;
    uint64_t previous = 0;  // the parts of one file follow each other and share its path
    for (const auto& entry : installed) {
        const uint64_t key = PathKey(entry->m_strFolder.view(), entry->m_strName.view());
        if (any && key == previous) continue;
        any = true;
        previous = key;
        os::CScopedFd file(OpenForDigest(m_strGameFolder + entry->GetPath()));
        struct stat st;
        if (!file.IsOpen() || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The status before the bytes: a change while they are read shows in it.
        const CStatus status = StatusOf(st);
        uint8_t digest[16];
        if (DigestBytes(GetDescriptorMD5(file.Get(), [] { return false; }), digest))
            Add(key, status, digest);
    }
    return Commit();
}
