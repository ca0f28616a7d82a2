#pragma once
// Syncs a file system from a thread of its own while the caller goes on writing, so
// that the caller's own sync, when it needs the bytes on the disk, finds most of them
// there already. It only shortens that sync and stands in for none of it: its result
// is not looked at.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/os/ScopedFd.h"

class CBackgroundSync {
public:
    CBackgroundSync() = default;
    // Waits for a sync under way; one only requested is dropped.
    ~CBackgroundSync();
    CBackgroundSync(const CBackgroundSync&) = delete;
    CBackgroundSync& operator=(const CBackgroundSync&) = delete;

    // A sync of the file system that holds `fd` starts once the one under way, if any,
    // has ended; requests made meanwhile come to one. The first request picks the file
    // system, and requests for another are passed over. Called from one thread.
    void Request(int fd);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bRequested = false;
    bool m_bStop = false;
    uint64_t m_nDevice = 0;
    os::CScopedFd m_fd;  // a descriptor of its own on the file system
    std::thread m_thread;
};
