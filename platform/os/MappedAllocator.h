#pragma once
// A standard allocator that maps each array on pages of its own and unmaps it when it
// is freed: for a large table that lives only a moment. The heap keeps a freed block's
// pages for the rest of the process once it serves blocks that large itself, which it
// starts doing after it has freed one; mapped, the pages go back at once. Fresh pages
// read as zero. Under AddressSanitizer the arrays come from the plain allocator, so
// that an overrun is still caught.

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

#include "platform/os/AddressSanitizer.h"

namespace os {

template <class T>
class CMappedAllocator {
public:
    using value_type = T;

    CMappedAllocator() noexcept = default;
    template <class U>
    CMappedAllocator(const CMappedAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

    T* allocate(size_t n) {
        if (ORVIX_ADDRESS_SANITIZER) return std::allocator<T>().allocate(n);
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* p =
            ::mmap(nullptr, Bytes(n), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) noexcept {
        if (ORVIX_ADDRESS_SANITIZER)
            std::allocator<T>().deallocate(p, n);
        else
            ::munmap(p, Bytes(n));
    }

    template <class U>
    bool operator==(const CMappedAllocator<U>&) const noexcept {
        return true;
    }

private:
    static size_t Bytes(size_t n) { return n ? n * sizeof(T) : 1; }
};

}  // namespace os
