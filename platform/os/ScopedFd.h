#pragma once
// Owns a file descriptor and closes it, once, whichever way its scope is left.

#include <unistd.h>

#include <utility>

namespace os {

class CScopedFd {
public:
    explicit CScopedFd(int fd = -1) : m_fd(fd) {}
    ~CScopedFd() { Close(); }
    CScopedFd(const CScopedFd&) = delete;
    CScopedFd& operator=(const CScopedFd&) = delete;
    CScopedFd(CScopedFd&& other) noexcept : m_fd(other.Release()) {}
    CScopedFd& operator=(CScopedFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(m_fd, -1); }
    // Closes the one held and takes `fd`.
    void Reset(int fd = -1) {
        Close();
        m_fd = fd;
    }
    // Closes now, for callers that check the result (a write error can first show
    // here): close's result with its errno; 0 when nothing was open.
    int Close() {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int m_fd;
};

}  // namespace os
