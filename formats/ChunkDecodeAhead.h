#pragma once
// Decodes the next chunk of a run on a thread of its own while the caller writes the
// one before: decoding reads the package and fills a buffer of its own, and touches
// nothing else, so the caller sees every outcome in the order it asks for them.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "formats/ChunkDecoder.h"

class CChunkDecodeAhead {
public:
    CChunkDecodeAhead() = default;
    ~CChunkDecodeAhead();
    CChunkDecodeAhead(const CChunkDecodeAhead&) = delete;
    CChunkDecodeAhead& operator=(const CChunkDecodeAhead&) = delete;

    // Starts reading and decoding a chunk's stream, as ReadAndDecodeChunk does. One
    // chunk at a time: the one started before must have been taken or dropped.
    void Start(int package, uint64_t offset, uint64_t stored, uint64_t original);
    bool Started() const { return m_bStarted; }
    // Waits for the chunk started: its bytes, or null as ReadAndDecodeChunk gives it.
    // They stay valid until the second Start after this one.
    const uint8_t* Take();
    // Waits for a chunk started and forgets it; the package may then be closed.
    void Drop() {
        if (m_bStarted) (void)Take();
    }

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a job for the thread
    std::condition_variable m_done;  // its outcome for the caller
    bool m_bJob = false;
    bool m_bDone = false;
    bool m_bStop = false;
    int m_nPackage = -1;
    uint64_t m_nOffset = 0;
    uint64_t m_nStored = 0;
    uint64_t m_nOriginal = 0;
    const uint8_t* m_pResult = nullptr;

    bool m_bStarted = false;   // the caller's side: a chunk not taken yet
    bool m_bNoThread = false;  // none could be made: chunks are decoded by Start
    // Two buffers taken in turn: the caller writes from one while the next chunk is
    // decoded into the other.
    int m_nSlot = 0;
    CChunkBuffer m_source;
    CChunkBuffer m_targets[2];
    CChunkDecoder m_decoder;
    std::thread m_thread;
};
