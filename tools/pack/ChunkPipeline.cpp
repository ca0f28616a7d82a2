#include "tools/pack/ChunkPipeline.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "formats/MD5.h"

namespace pack {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

struct CJob {
    uint32_t m_nFile;
    uint32_t m_nLength;
    uint64_t m_nOffset;
};

struct CSlot {
    size_t m_nIndex = kNone;  // the chunk this slot holds
    std::vector<uint8_t> m_raw;
    std::vector<uint8_t> m_stored;
    uint32_t m_nCrc = 0;
    bool m_bCompressed = false;
    bool m_bWritten = false;
    bool m_bHashed = false;
};

// The digest of one file, fed chunk by chunk in order by whichever worker finds the
// next chunk ready; m_bBusy makes sure only one feeds it at a time.
struct CFileHash {
    CMD5 m_md5;
    std::atomic<bool> m_bBusy{false};
    std::atomic<size_t> m_nNext{0};  // the next chunk to hash (global index)
    size_t m_nEnd = 0;               // one past the file's last chunk
};

class CScopedFd {
public:
    explicit CScopedFd(int fd) : m_fd(fd) {}
    ~CScopedFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CScopedFd(const CScopedFd&) = delete;
    CScopedFd& operator=(const CScopedFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Opens without touching the file's access time where the owner allows it.
int OpenSource(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
}

class CRun {
public:
    CRun(const std::vector<CChunkSource>& sources, unsigned workers, uint32_t chunkSize,
         std::vector<std::string>& digests)
        : m_sources(sources), m_nWorkers(workers), m_nChunkSize(chunkSize), m_digests(digests) {}

    bool Execute(const CChunkPipeline::Sink& sink, std::string& error);

private:
    void Plan();
    void Work();
    bool ReadChunk(const CJob& job, std::vector<uint8_t>& raw);
    bool Compress(CSlot& slot);
    void Drain(uint32_t file);
    void Release(size_t index, bool written);
    void AdvanceLocked();
    void Abort(const std::string& error);

    const std::vector<CChunkSource>& m_sources;
    unsigned m_nWorkers;
    uint32_t m_nChunkSize;
    std::vector<std::string>& m_digests;

    std::vector<CJob> m_jobs;
    std::unique_ptr<std::atomic<bool>[]> m_ready;  // per chunk: compressed, raw bytes kept
    std::unique_ptr<CFileHash[]> m_hashes;
    std::vector<CSlot> m_slots;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    size_t m_nNextClaim = 0;
    size_t m_nReleased = 0;  // every chunk below this one is done with
    bool m_bAborted = false;
    std::string m_strError;
};

void CRun::Plan() {
    m_hashes = std::make_unique<CFileHash[]>(m_sources.size());
    for (uint32_t f = 0; f < m_sources.size(); ++f) {
        m_hashes[f].m_nNext = m_jobs.size();
        uint64_t size = m_sources[f].m_nSize;
        for (uint64_t offset = 0; offset < size; offset += m_nChunkSize) {
            uint64_t length = std::min<uint64_t>(m_nChunkSize, size - offset);
            m_jobs.push_back({f, static_cast<uint32_t>(length), offset});
        }
        m_hashes[f].m_nEnd = m_jobs.size();
        if (size == 0) m_digests[f] = m_hashes[f].m_md5.Final();
    }
    m_ready = std::make_unique<std::atomic<bool>[]>(m_jobs.size());
    for (size_t i = 0; i < m_jobs.size(); ++i) m_ready[i] = false;
    m_slots.resize(std::max<size_t>(8, size_t{4} * m_nWorkers));
}

void CRun::Abort(const std::string& error) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_bAborted) m_strError = error;
        m_bAborted = true;
    }
    m_cv.notify_all();
}

bool CRun::ReadChunk(const CJob& job, std::vector<uint8_t>& raw) {
    const std::string& path = m_sources[job.m_nFile].m_strPath;
    CScopedFd fd(OpenSource(path));
    if (fd.Get() < 0) {
        Abort(path + ": " + std::strerror(errno));
        return false;
    }
    raw.resize(job.m_nLength);
    size_t got = 0;
    while (got < job.m_nLength) {
        ssize_t n = ::pread(fd.Get(), raw.data() + got, job.m_nLength - got,
                            static_cast<off_t>(job.m_nOffset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            Abort(path + ": " + std::strerror(errno));
            return false;
        }
        if (n == 0) {
            Abort(path + ": the file became shorter while it was being packed");
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

bool CRun::Compress(CSlot& slot) {
    uLong bound = compressBound(static_cast<uLong>(slot.m_raw.size()));
    slot.m_stored.resize(CChunkPipeline::kChunkHeader + bound);
    uLongf size = bound;
    int rc =
        compress2(slot.m_stored.data() + CChunkPipeline::kChunkHeader, &size, slot.m_raw.data(),
                  static_cast<uLong>(slot.m_raw.size()), Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) {
        Abort(std::string("compression failed: ") + zError(rc));
        return false;
    }
    slot.m_stored.resize(CChunkPipeline::kChunkHeader + size);
    uint32_t header[2] = {static_cast<uint32_t>(size), static_cast<uint32_t>(slot.m_raw.size())};
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            slot.m_stored[i * 4 + b] = static_cast<uint8_t>(header[i] >> (8 * b));
    slot.m_nCrc = static_cast<uint32_t>(
        crc32(0, slot.m_stored.data(), static_cast<uInt>(slot.m_stored.size())));
    return true;
}

void CRun::Work() {
    for (;;) {
        size_t index;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [&] {
                return m_bAborted || m_nNextClaim >= m_jobs.size() ||
                       m_nNextClaim < m_nReleased + m_slots.size();
            });
            if (m_bAborted || m_nNextClaim >= m_jobs.size()) return;
            index = m_nNextClaim++;
            CSlot& slot = m_slots[index % m_slots.size()];
            slot.m_nIndex = index;
            slot.m_bCompressed = slot.m_bWritten = slot.m_bHashed = false;
        }
        CSlot& slot = m_slots[index % m_slots.size()];
        const CJob& job = m_jobs[index];
        if (!ReadChunk(job, slot.m_raw) || !Compress(slot)) return;
        {
            std::lock_guard lock(m_mutex);
            slot.m_bCompressed = true;
        }
        m_cv.notify_all();
        m_ready[index].store(true);
        Drain(job.m_nFile);
    }
}

// Feeds the file's digest every chunk that is ready in order. A worker that finds
// another one feeding leaves its chunk to it; the check after letting go makes sure a
// chunk that became ready meanwhile is not left behind (all operations sequentially
// consistent: either this worker sees the flag, or the other sees the feeder gone).
void CRun::Drain(uint32_t file) {
    CFileHash& hash = m_hashes[file];
    for (;;) {
        if (hash.m_bBusy.exchange(true)) return;
        size_t next = hash.m_nNext.load();
        while (next < hash.m_nEnd && m_ready[next].load()) {
            const CSlot& slot = m_slots[next % m_slots.size()];
            hash.m_md5.Update(slot.m_raw.data(), slot.m_raw.size());
            if (next + 1 == hash.m_nEnd) m_digests[file] = hash.m_md5.Final();
            Release(next, false);
            hash.m_nNext.store(++next);
        }
        hash.m_bBusy.store(false);
        next = hash.m_nNext.load();
        if (!(next < hash.m_nEnd && m_ready[next].load())) return;
    }
}

void CRun::Release(size_t index, bool written) {
    {
        std::lock_guard lock(m_mutex);
        CSlot& slot = m_slots[index % m_slots.size()];
        (written ? slot.m_bWritten : slot.m_bHashed) = true;
        AdvanceLocked();
    }
    m_cv.notify_all();
}

void CRun::AdvanceLocked() {
    while (m_nReleased < m_jobs.size()) {
        const CSlot& slot = m_slots[m_nReleased % m_slots.size()];
        if (slot.m_nIndex != m_nReleased || !slot.m_bWritten || !slot.m_bHashed) break;
        ++m_nReleased;
    }
}

bool CRun::Execute(const CChunkPipeline::Sink& sink, std::string& error) {
    Plan();
    std::vector<std::thread> workers;
    unsigned count = static_cast<unsigned>(std::min<size_t>(m_nWorkers, m_jobs.size()));
    for (unsigned i = 0; i < count; ++i) workers.emplace_back([this] { Work(); });

    for (size_t index = 0; index < m_jobs.size(); ++index) {
        CSlot* slot;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [&] {
                const CSlot& s = m_slots[index % m_slots.size()];
                return m_bAborted || (s.m_nIndex == index && s.m_bCompressed);
            });
            if (m_bAborted) break;
            slot = &m_slots[index % m_slots.size()];
        }
        CChunkPipeline::CChunk chunk{m_jobs[index].m_nFile, m_jobs[index].m_nLength,
                                     slot->m_stored.data(), slot->m_stored.size(), slot->m_nCrc};
        if (!sink(chunk)) {
            Abort("");
            break;
        }
        Release(index, true);
    }
    for (auto& worker : workers) worker.join();
    error = m_strError;
    return !m_bAborted;
}

}  // namespace

CChunkPipeline::CChunkPipeline(unsigned workers, uint32_t chunkSize)
    : m_nWorkers(workers), m_nChunkSize(std::clamp<uint32_t>(chunkSize, 1, kChunkSize)) {
    if (m_nWorkers == 0) m_nWorkers = std::max(1u, std::thread::hardware_concurrency());
}

size_t CChunkPipeline::MaxStoredChunk(uint32_t chunkSize) {
    return kChunkHeader + compressBound(chunkSize);
}

uint32_t CChunkPipeline::ChunkSizeFor(uint32_t packageSize) {
    // compressBound grows with its argument: the largest size that fits is found by
    // halving the range.
    uint32_t low = 0, high = kChunkSize;
    while (low < high) {
        uint32_t mid = low + (high - low + 1) / 2;
        if (MaxStoredChunk(mid) <= packageSize)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

bool CChunkPipeline::Run(const std::vector<CChunkSource>& sources, const Sink& sink) {
    m_digests.assign(sources.size(), std::string());
    m_strError.clear();
    CRun run(sources, m_nWorkers, m_nChunkSize, m_digests);
    return run.Execute(sink, m_strError);
}

}  // namespace pack
