#pragma once
// Blocks of one size, carved from large slabs and kept on a free list once freed: for
// objects a catalogue holds by the hundred thousand, so that each costs its own bytes
// and not an allocator's header and rounding besides. Slabs are never given back; the
// blocks of a catalogue that is gone serve the next one. Any thread may allocate and
// free; a block may be freed on another thread than the one that took it.

#include <cstddef>
#include <mutex>
#include <vector>

class CBlockPool {
public:
    // Slabs are carved in this many bytes (less a block when a block does not divide it).
    static constexpr size_t kSlabBytes = 64 * 1024;

    // `blockSize` is at least a pointer's size and a multiple of `alignment`, which is
    // at most that of the global operator new.
    CBlockPool(size_t blockSize, size_t alignment);
    // Gives the slabs back: every block goes with them, taken or not.
    ~CBlockPool();
    CBlockPool(const CBlockPool&) = delete;
    CBlockPool& operator=(const CBlockPool&) = delete;

    void* Allocate();
    void Free(void* block);

    // Bytes taken for slabs so far.
    size_t SlabBytes() const;

    // The one pool of each block size, never destroyed: blocks may be freed by static
    // destructors that run after any pool's own would.
    template <size_t Size, size_t Alignment>
    static CBlockPool& Of() {
        static CBlockPool* const pool = new CBlockPool(Size, Alignment);
        return *pool;
    }

private:
    struct FreeBlock {
        FreeBlock* next;
    };

    size_t SlabBytesEach() const;

    const size_t m_nBlockSize;
    mutable std::mutex m_mutex;
    FreeBlock* m_pFree = nullptr;  // guarded by m_mutex, as is all below
    char* m_pUnused = nullptr;     // the current slab's blocks not handed out yet
    char* m_pSlabEnd = nullptr;
    std::vector<void*> m_slabs;
    size_t m_nSlabBytes = 0;
};
