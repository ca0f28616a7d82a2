#pragma once
// Closes descriptors on a thread of its own. A replaced file held open by a descriptor
// keeps its blocks until that descriptor is closed; closing it then frees them, and on
// a disk that discards freed blocks at once that close waits for the device, about a
// millisecond per file. Held here, the old files of a batch are freed while the next
// batch is unpacked, and those of the last batch after the caller has moved on,
// instead of between the renames.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/ScopedFd.h"

class CDeferredClose {
public:
    // At most `maxHeld` descriptors wait; Add waits for room beyond that.
    explicit CDeferredClose(size_t maxHeld = 64);
    // What is still held is closed by the thread, which ends when it has closed it; the
    // process waits for it as it exits.
    ~CDeferredClose();
    CDeferredClose(const CDeferredClose&) = delete;
    CDeferredClose& operator=(const CDeferredClose&) = delete;

    // `bytes`: what closing it frees, as far as the caller knows.
    void Add(os::CScopedFd fd, uint64_t bytes);
    // Returns once everything added has been closed.
    void Flush();
    // The bytes of the descriptors not closed yet.
    uint64_t HeldBytes() const;

private:
    // Shared with the thread, which may outlive this object.
    struct CState {
        size_t maxHeld = 0;
        std::mutex mutex;
        std::condition_variable wake;  // descriptors for the thread, or the end
        std::condition_variable room;  // fewer held, or none
        std::vector<std::pair<int, uint64_t>> held;
        size_t closing = 0;  // taken by the thread, not closed yet
        uint64_t heldBytes = 0;
        bool running = false;  // a thread serves `held`
        bool ownerGone = false;
    };
    static void Run(std::shared_ptr<CState> state);

    std::shared_ptr<CState> m_state;
};
