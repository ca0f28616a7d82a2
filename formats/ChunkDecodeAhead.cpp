/*
 * Reads and decodes one chunk on a worker thread while the caller is busy with the one before.
 * Start hands over a job, Run decodes it outside the lock, and Take blocks until the result is
 * there. Each Start needs its Take before the next Start, as there is room for one job and one
 * result.
 */
#include "formats/ChunkDecodeAhead.h"

#include <system_error>

CChunkDecodeAhead::~CChunkDecodeAhead() {
    Drop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) m_thread.join();
}

void CChunkDecodeAhead::Start(int package, uint64_t offset, uint64_t stored, uint64_t original) {
    m_bStarted = true;
    if (!m_bNoThread && !m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // Kept for good, so thread creation is not tried again with each chunk.
            m_bNoThread = true;
        }
    }
    if (m_bNoThread) {
        // Without a thread of its own the chunk is decoded here, before it is taken.
        m_pResult = ReadAndDecodeChunk(package, offset, stored, original, m_decoder, m_source,
                                       m_targets[m_nSlot]);
        m_nSlot ^= 1;
        m_bDone = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nPackage = package;
        m_nOffset = offset;
        m_nStored = stored;
        m_nOriginal = original;
        m_bJob = true;
        m_bDone = false;
    }
    m_wake.notify_one();
}

const uint8_t* CChunkDecodeAhead::Take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Without a Start before it, this wait would not end.
    m_done.wait(lock, [this] { return m_bDone; });
    m_bDone = false;
    m_bStarted = false;
    return m_pResult;
}

void CChunkDecodeAhead::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bJob || m_bStop; });
        if (m_bStop) return;
        m_bJob = false;
        const int package = m_nPackage;
        const uint64_t offset = m_nOffset, stored = m_nStored, original = m_nOriginal;
        CChunkBuffer& target = m_targets[m_nSlot];
        // Alternating between two buffers leaves the result last taken intact while the next chunk
        // is decoded.
        m_nSlot ^= 1;
        lock.unlock();
        const uint8_t* result =
            ReadAndDecodeChunk(package, offset, stored, original, m_decoder, m_source, target);
        lock.lock();
        m_pResult = result;
        m_bDone = true;
        m_done.notify_one();
    }
}
