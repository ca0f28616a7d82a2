/*
 * Plans all files as one list of chunks, then lets three kinds of threads work on it. Workers
 * claim chunks in index order and compress them into a ring of slots; the calling thread takes the
 * slots in the same order, passes each to the sink and releases it, which lets a worker claim
 * further. Hashers go through the files on their own and meet the others only in the error state
 * and the two CRC lists. One mutex guards the claim and release counters, the slot flags and the
 * error; chunk bytes are touched outside it, by whoever owns the slot at that moment.
 */
#include "tools/pack/ChunkPipeline.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "formats/MD5.h"
#include "platform/os/ScopedFd.h"
#include "platform/os/UsableCores.h"
#include "tools/pack/ChunkCompressor.h"

namespace pack {
namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

struct CJob {
    uint32_t m_nFile;
    uint32_t m_nLength;
    uint64_t m_nOffset;
};

// Chunk i lives in slot i % m_slots.size(). The worker that claimed it owns the buffers until it
// sets m_bCompressed, the consumer from then until Release. The vectors keep their capacity from
// chunk to chunk.
struct CSlot {
    size_t m_nIndex = kNone;  // the chunk this slot holds
    std::vector<uint8_t> m_raw;
    std::vector<uint8_t> m_stored;
    uint32_t m_nCrc = 0;
    bool m_bCompressed = false;
    bool m_bWritten = false;
};

// Where a file's chunks lie in the list of all chunks.
struct CFileChunks {
    size_t m_nFirst = 0;
    size_t m_nEnd = 0;
};

// Opens without touching the file's access time where the owner allows it.
int OpenSource(const std::string& path) {
    // Linux refuses O_NOATIME with EPERM to a process that does not own the file, so only that
    // error leads to a second, plain open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd;
}

// State of a single run. Plan fills the job, file, CRC and slot vectors before any thread starts,
// and they are not resized after that, so threads may index them without the lock.
class CRun {
public:
    CRun(const std::vector<CChunkSource>& sources, unsigned workers, uint32_t chunkSize, int level,
         std::vector<std::string>& digests)
        : m_sources(sources),
          m_nWorkers(workers),
          m_nChunkSize(chunkSize),
          m_nLevel(level),
          m_digests(digests) {}

    bool Execute(const CChunkPipeline::Sink& sink, const std::atomic<bool>* cancel,
                 std::string& error);

private:
    void Plan();
    void Work();
    void Hash();
    bool HashFile(uint32_t file, std::vector<uint8_t>& buffer);
    bool ReadRange(const std::string& path, int fd, uint64_t offset, uint32_t length,
                   std::vector<uint8_t>& out);
    bool Compress(CChunkCompressor& compressor, CSlot& slot);
    void Release(size_t index);
    bool CheckSameBytes();
    void Abort(const std::string& error);

    const std::vector<CChunkSource>& m_sources;
    unsigned m_nWorkers;
    uint32_t m_nChunkSize;
    int m_nLevel;
    std::vector<std::string>& m_digests;

    std::vector<CJob> m_jobs;
    std::vector<CFileChunks> m_files;
    // CRC-32 of each chunk's bytes as compressed, and as hashed.
    std::vector<uint32_t> m_packedCrc;
    // Each element of either list has one writer, and the two are compared only after the threads
    // are joined, so no lock is needed.
    std::vector<uint32_t> m_hashedCrc;
    std::vector<CSlot> m_slots;
    std::atomic<uint32_t> m_nNextHash{0};
    std::atomic<bool> m_bStop{false};  // tells the hashers that the run failed

    std::mutex m_mutex;
    // Workers wait for a free slot, the consumer for its next chunk: apart, so that
    // neither wakes the other's waiters for nothing.
    std::condition_variable m_cvSlot;
    std::condition_variable m_cvReady;
    size_t m_nNextClaim = 0;
    size_t m_nReleased = 0;  // every chunk below this one is done with
    bool m_bAborted = false;
    std::string m_strError;
};

// With 102400-byte chunks a file of 250000 bytes gives jobs of 102400, 102400 and 45200 bytes. An
// empty file gives none: its first and end index are equal.
void CRun::Plan() {
    m_files.resize(m_sources.size());
    for (uint32_t f = 0; f < m_sources.size(); ++f) {
        m_files[f].m_nFirst = m_jobs.size();
        uint64_t size = m_sources[f].m_nSize;
        for (uint64_t offset = 0; offset < size; offset += m_nChunkSize) {
            uint64_t length = std::min<uint64_t>(m_nChunkSize, size - offset);
            m_jobs.push_back({f, static_cast<uint32_t>(length), offset});
        }
        m_files[f].m_nEnd = m_jobs.size();
    }
    m_packedCrc.assign(m_jobs.size(), 0);
    m_hashedCrc.assign(m_jobs.size(), 0);
    // At least 8 slots, otherwise four per worker, so that workers can run ahead while the
    // consumer waits for a slow chunk.
    m_slots.resize(std::max<size_t>(8, size_t{4} * m_nWorkers));
}

// Takes the mutex, so the caller must not hold it. The first error is kept: failures that follow
// from it, in other threads, do not replace its text.
void CRun::Abort(const std::string& error) {
    {
        std::lock_guard lock(m_mutex);
        if (!m_bAborted) m_strError = error;
        m_bAborted = true;
    }
    m_bStop = true;
    m_cvSlot.notify_all();
    m_cvReady.notify_all();
}

// pread may return fewer bytes than asked, so it is repeated from where it stopped. Zero bytes
// before the range is full means that the file now ends earlier than its listed size. Failures go
// through Abort; the caller only has to return.
bool CRun::ReadRange(const std::string& path, int fd, uint64_t offset, uint32_t length,
                     std::vector<uint8_t>& out) {
    out.resize(length);
    size_t got = 0;
    while (got < length) {
        ssize_t n = ::pread(fd, out.data() + got, length - got, static_cast<off_t>(offset + got));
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

bool CRun::Compress(CChunkCompressor& compressor, CSlot& slot) {
    const size_t bound = CChunkCompressor::MaxStream(slot.m_raw.size());
    // Sized for the longest possible stream first, then cut to the real length below.
    slot.m_stored.resize(CChunkPipeline::kChunkHeader + bound);
    const size_t size =
        compressor.Compress(slot.m_raw.data(), slot.m_raw.size(),
                            slot.m_stored.data() + CChunkPipeline::kChunkHeader, bound);
    if (size == 0) {
        Abort("compression failed");
        return false;
    }
    slot.m_stored.resize(CChunkPipeline::kChunkHeader + size);
    // Two little-endian 32-bit numbers, stream length then raw length, whatever the machine's byte
    // order. A raw length of 45200 (0xB090) is stored as 90 B0 00 00 in bytes 4 to 7.
    uint32_t header[2] = {static_cast<uint32_t>(size), static_cast<uint32_t>(slot.m_raw.size())};
    for (int i = 0; i < 2; ++i)
        for (int b = 0; b < 4; ++b)
            slot.m_stored[i * 4 + b] = static_cast<uint8_t>(header[i] >> (8 * b));
    // Covers the header as well as the stream, unlike m_packedCrc, which covers the file's raw
    // bytes.
    slot.m_nCrc = libdeflate_crc32(0, slot.m_stored.data(), slot.m_stored.size());
    return true;
}

void CRun::Work() {
    CChunkCompressor compressor(m_nLevel);
    if (!compressor.IsReady()) return Abort("out of memory for a compressor");
    for (;;) {
        size_t index;
        {
            std::unique_lock lock(m_mutex);
            // A chunk may be claimed only when its slot's previous chunk is released. With 8 slots
            // and m_nReleased at 3, chunk 10 may go ahead, but chunk 11 waits, because it shares
            // slot 3 with chunk 3.
            m_cvSlot.wait(lock, [&] {
                return m_bAborted || m_nNextClaim >= m_jobs.size() ||
                       m_nNextClaim < m_nReleased + m_slots.size();
            });
            if (m_bAborted || m_nNextClaim >= m_jobs.size()) return;
            index = m_nNextClaim++;
            CSlot& slot = m_slots[index % m_slots.size()];
            // Index and flags change together under the lock, so the consumer cannot pair the new
            // index with the flags of the slot's last chunk.
            slot.m_nIndex = index;
            slot.m_bCompressed = slot.m_bWritten = false;
        }
        // The last chunk is taken: workers still waiting for a slot may end.
        if (index + 1 == m_jobs.size()) m_cvSlot.notify_all();
        CSlot& slot = m_slots[index % m_slots.size()];
        const CJob& job = m_jobs[index];
        const std::string& path = m_sources[job.m_nFile].m_strPath;
        os::CScopedFd fd(OpenSource(path));
        if (!fd.IsOpen()) return Abort(path + ": " + std::strerror(errno));
        if (!ReadRange(path, fd.Get(), job.m_nOffset, job.m_nLength, slot.m_raw)) return;
        m_packedCrc[index] = libdeflate_crc32(0, slot.m_raw.data(), slot.m_raw.size());
        if (!Compress(compressor, slot)) return;
        {
            // Setting the flag under the mutex also publishes the buffers, filled outside it, to
            // the consumer.
            std::lock_guard lock(m_mutex);
            slot.m_bCompressed = true;
        }
        m_cvReady.notify_one();
    }
}

// The digests run beside the compression, each file read again on its own, so that a
// large file's digest (which cannot be split) never holds the compression up. Every
// block hashed is a chunk's range, and its CRC-32 is kept to show afterwards that the
// hashed bytes are the packed ones.
void CRun::Hash() {
    std::vector<uint8_t> buffer;
    for (;;) {
        // The atomic increment gives each file to exactly one hasher, which alone writes that
        // file's digest.
        uint32_t file = m_nNextHash++;
        if (file >= m_sources.size() || m_bStop) return;
        if (!HashFile(file, buffer)) return;
    }
}

bool CRun::HashFile(uint32_t file, std::vector<uint8_t>& buffer) {
    CMD5 md5;
    const CFileChunks& chunks = m_files[file];
    // An empty file is not opened; its digest is that of no bytes.
    if (chunks.m_nFirst < chunks.m_nEnd) {
        const std::string& path = m_sources[file].m_strPath;
        os::CScopedFd fd(OpenSource(path));
        if (!fd.IsOpen()) {
            Abort(path + ": " + std::strerror(errno));
            return false;
        }
        for (size_t i = chunks.m_nFirst; i < chunks.m_nEnd; ++i) {
            if (m_bStop) return false;
            if (!ReadRange(path, fd.Get(), m_jobs[i].m_nOffset, m_jobs[i].m_nLength, buffer))
                return false;
            md5.Update(buffer.data(), buffer.size());
            m_hashedCrc[i] = libdeflate_crc32(0, buffer.data(), buffer.size());
        }
    }
    m_digests[file] = md5.Final();
    return true;
}

void CRun::Release(size_t index) {
    size_t freed = 0;
    {
        std::lock_guard lock(m_mutex);
        m_slots[index % m_slots.size()].m_bWritten = true;
        while (m_nReleased < m_jobs.size()) {
            const CSlot& slot = m_slots[m_nReleased % m_slots.size()];
            // The index is compared too, since a slot not yet claimed again still carries
            // m_bWritten from its last chunk: with 8 slots, slot 1 holds the written chunk 1 until
            // chunk 9 is claimed.
            if (slot.m_nIndex != m_nReleased || !slot.m_bWritten) break;
            ++m_nReleased;
            ++freed;
        }
    }
    // One waiting worker per freed slot.
    for (; freed > 0; --freed) m_cvSlot.notify_one();
}

bool CRun::CheckSameBytes() {
    for (size_t i = 0; i < m_jobs.size(); ++i) {
        if (m_packedCrc[i] != m_hashedCrc[i]) {
            m_strError = m_sources[m_jobs[i].m_nFile].m_strPath +
                         ": the file changed while it was being packed";
            return false;
        }
    }
    return true;
}

bool CRun::Execute(const CChunkPipeline::Sink& sink, const std::atomic<bool>* cancel,
                   std::string& error) {
    Plan();
    std::vector<std::thread> workers;
    unsigned count = static_cast<unsigned>(std::min<size_t>(m_nWorkers, m_jobs.size()));
    for (unsigned i = 0; i < count; ++i) workers.emplace_back([this] { Work(); });
    // Digests take a small share of the work: a quarter of the workers' number of
    // threads keeps them ahead of the compression.
    unsigned hashers = static_cast<unsigned>(
        std::min<size_t>(std::max(1u, m_nWorkers / 4), std::max<size_t>(1, m_sources.size())));
    for (unsigned i = 0; i < hashers; ++i) workers.emplace_back([this] { Hash(); });

    for (size_t index = 0; index < m_jobs.size(); ++index) {
        CSlot* slot;
        {
            std::unique_lock lock(m_mutex);
            auto ready = [&] {
                const CSlot& s = m_slots[index % m_slots.size()];
                return m_bAborted || (s.m_nIndex == index && s.m_bCompressed);
            };
            // A signal cannot wake the wait: the flag is looked at ten times a second.
            while (!m_cvReady.wait_for(lock, std::chrono::milliseconds(100), ready)) {
                if (cancel && cancel->load()) break;
            }
            if (cancel && cancel->load() && !m_bAborted) {
                // Abort locks the same mutex, which is not recursive.
                lock.unlock();
                Abort("interrupted");
                break;
            }
            if (m_bAborted) break;
            slot = &m_slots[index % m_slots.size()];
        }
        // The slot is read without the lock, as it cannot be claimed again before Release. The
        // chunk's pointer therefore holds good only during the sink's call.
        CChunkPipeline::CChunk chunk{m_jobs[index].m_nFile, m_jobs[index].m_nLength,
                                     slot->m_stored.data(), slot->m_stored.size(), slot->m_nCrc};
        if (!sink(chunk)) {
            // The empty text leaves the message to the sink, which keeps its own.
            Abort("");
            break;
        }
        Release(index);
    }
    // Reached on every way out of the loop. After the joins the error state and CRC lists can be
    // read without the lock. A hasher may fail after the last chunk was handed over, so the sink
    // can have received everything in a run that still fails.
    for (auto& worker : workers) worker.join();
    bool ok = !m_bAborted && CheckSameBytes();
    error = m_strError;
    return ok;
}

}  // namespace

CChunkPipeline::CChunkPipeline(unsigned workers, uint32_t chunkSize, int level)
    : m_nWorkers(workers),
      m_nChunkSize(std::clamp<uint32_t>(chunkSize, 1, kChunkSize)),
      m_nLevel(std::clamp(level, CChunkCompressor::kMinLevel, CChunkCompressor::kMaxLevel)) {
    // More workers than the process has cores would only take turns.
    if (m_nWorkers == 0) m_nWorkers = os::UsableCores();
}

size_t CChunkPipeline::MaxStoredChunk(uint32_t chunkSize) {
    return kChunkHeader + CChunkCompressor::MaxStream(chunkSize);
}

uint32_t CChunkPipeline::ChunkSizeFor(uint32_t packageSize) {
    // The bound grows with its argument: the largest size that fits is found by halving
    // the range.
    uint32_t low = 0, high = kChunkSize;
    while (low < high) {
        // Rounded up so that the range shrinks each time: for 4 and 5 the middle is 5, while
        // rounding down would give 4 and repeat forever. Starting at 0 yields 0 when not even one
        // byte fits.
        uint32_t mid = low + (high - low + 1) / 2;
        if (MaxStoredChunk(mid) <= packageSize)
            low = mid;
        else
            high = mid - 1;
    }
    return low;
}

bool CChunkPipeline::Run(const std::vector<CChunkSource>& sources, const Sink& sink,
                         const std::atomic<bool>* cancel) {
    // Sized before the run, because the hashers assign by file index.
    m_digests.assign(sources.size(), std::string());
    m_strError.clear();
    CRun run(sources, m_nWorkers, m_nChunkSize, m_nLevel, m_digests);
    return run.Execute(sink, cancel, m_strError);
}

}  // namespace pack
