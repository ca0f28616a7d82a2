#include "formats/BlockPool.h"

#include <cassert>
#include <new>

CBlockPool::CBlockPool(size_t blockSize, size_t alignment) : m_nBlockSize(blockSize) {
    assert(blockSize >= sizeof(FreeBlock) && blockSize <= kSlabBytes);
    assert(alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && blockSize % alignment == 0);
    (void)alignment;
}

CBlockPool::~CBlockPool() {
    for (void* slab : m_slabs) ::operator delete(slab);
}

size_t CBlockPool::SlabBytesEach() const {
    return kSlabBytes - kSlabBytes % m_nBlockSize;
}

void* CBlockPool::Allocate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (FreeBlock* block = m_pFree) {
        m_pFree = block->next;
        return block;
    }
    if (static_cast<size_t>(m_pSlabEnd - m_pUnused) < m_nBlockSize) {
        // Handed out in address order, so that a fresh slab's pages are touched only as
        // far as it is used. Its record is made first: no slab is ever without one.
        m_slabs.push_back(nullptr);
        m_slabs.back() = ::operator new(SlabBytesEach());
        m_pUnused = static_cast<char*>(m_slabs.back());
        m_pSlabEnd = m_pUnused + SlabBytesEach();
        m_nSlabBytes += SlabBytesEach();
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
