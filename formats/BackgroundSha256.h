#pragma once
// SHA-256 of a stream of bytes, computed on a thread of its own while the caller goes
// on receiving: the caller only copies each block into a slot, and the digest costs
// the receiving thread no time beyond that copy. At most kSlots × kSlotBytes of bytes
// wait for the hasher; a caller that gets that far ahead waits for a free slot. When
// no thread can be made, the bytes are hashed on the caller's thread instead.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "formats/Sha256.h"

class CBackgroundSha256 {
public:
    static constexpr size_t kSlots = 8;
    static constexpr size_t kSlotBytes = 256 * 1024;

    CBackgroundSha256();
    ~CBackgroundSha256();
    CBackgroundSha256(const CBackgroundSha256&) = delete;
    CBackgroundSha256& operator=(const CBackgroundSha256&) = delete;

    void Update(const void* data, size_t count);
    // The digest text of the bytes since the last FinalHex (waiting for the hasher to
    // take them all); "" when hashing failed. Starts a new digest.
    std::string FinalHex();
    // Bytes given since the last FinalHex.
    uint64_t Bytes() const { return m_nBytes; }

private:
    struct CSlot {
        std::unique_ptr<char[]> bytes{new char[kSlotBytes]};
        size_t filled = 0;
    };
    void HandOver();  // the current slot to the hasher
    void Run();

    CSha256 m_sha;  // the hasher thread's, or the caller's when there is no thread
    std::vector<CSlot> m_slots{kSlots};
    size_t m_nCurrent = 0;  // the slot the caller fills (caller only)
    uint64_t m_nBytes = 0;  // caller only

    std::mutex m_mutex;  // guards the four below
    std::condition_variable m_changed;
    size_t m_nHead = 0;    // slots handed over so far
    size_t m_nTail = 0;    // slots hashed so far
    bool m_bStop = false;
    std::thread m_thread;  // not joinable: no thread, hash inline
};
