/*
 * Ties a descriptor's lifetime to a scope; copying is deleted because two owners would close the
 * same number twice.
 */
#pragma once
// Owns a file descriptor and closes it.

#include <unistd.h>

class CScopedFd {
public:
    explicit CScopedFd(int fd = -1) : m_fd(fd) {}
    ~CScopedFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CScopedFd(const CScopedFd&) = delete;
    CScopedFd& operator=(const CScopedFd&) = delete;

    int Get() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};
