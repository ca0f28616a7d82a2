#include "formats/BlockPool.h"

#include <cassert>
#include <new>

CBlockPool::CBlockPool(size_t blockSize, size_t alignment) : m_nBlockSize(blockSize) {
    assert(blockSize >= sizeof(FreeBlock) && blockSize <= kSlabBytes);
    assert(alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && blockSize % alignment == 0);
    (void)alignment;
}

void* CBlockPool::Allocate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (FreeBlock* block = m_pFree) {
        m_pFree = block->next;
        return block;
    }
    if (static_cast<size_t>(m_pSlabEnd - m_pUnused) < m_nBlockSize) {
        // The blocks are written in address order, so that a slab's pages are touched
        // only as far as it is used.
        const size_t bytes = kSlabBytes - kSlabBytes % m_nBlockSize;
        m_pUnused = static_cast<char*>(::operator new(bytes));
        m_pSlabEnd = m_pUnused + bytes;
        m_nSlabBytes += bytes;
    }
    void* block = m_pUnused;
    m_pUnused += m_nBlockSize;
    return block;
}

void CBlockPool::Free(void* block) {
    if (!block) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pFree = new (block) FreeBlock{m_pFree};
}

size_t CBlockPool::SlabBytes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nSlabBytes;
}
