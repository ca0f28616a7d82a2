#pragma once
// A standard allocator whose single objects come from the CBlockPool of their size:
// for std::allocate_shared, which asks for one object holding both the count and the
// value. Arrays, and every request under AddressSanitizer (so that a use after free
// is still caught), go to the global operator new.

#include <cstddef>
#include <memory>

#include "formats/BlockPool.h"
#include "platform/os/AddressSanitizer.h"

template <class T>
class CPoolAllocator {
public:
    using value_type = T;

    CPoolAllocator() noexcept = default;
    template <class U>
    CPoolAllocator(const CPoolAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

    T* allocate(size_t n) {
        if (n == 1 && kPooled) return static_cast<T*>(Pool().Allocate());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n == 1 && kPooled)
            Pool().Free(p);
        else
            std::allocator<T>().deallocate(p, n);
    }

    template <class U>
    bool operator==(const CPoolAllocator<U>&) const noexcept {
        return true;
    }

private:
    static constexpr bool kPooled = !ORVIX_ADDRESS_SANITIZER &&
                                    alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ &&
                                    sizeof(T) <= CBlockPool::kSlabBytes / 64;
    // A block holds the object or, once freed, the free list's link.
    static constexpr size_t kAlign = alignof(T) > alignof(void*) ? alignof(T) : alignof(void*);
    static constexpr size_t kBlockSize =
        ((sizeof(T) > sizeof(void*) ? sizeof(T) : sizeof(void*)) + kAlign - 1) / kAlign * kAlign;

    static CBlockPool& Pool() { return CBlockPool::Of<kBlockSize, kAlign>(); }
};
