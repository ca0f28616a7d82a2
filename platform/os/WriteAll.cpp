/*
 * Pushes a whole buffer through write or send with one shared loop that moves past whatever each
 * call took.
 */
#include "platform/os/WriteAll.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace os {
namespace {

// A size of 0 succeeds without any call. After a failure, the first part of the data may already
// have been written.
template <typename Call>
bool Loop(const void* data, size_t size, Call call) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = call(p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        // If 4 of 10 bytes were taken, the next call gets p + 4 and size 6.
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
    return Loop(data, size, [fd](const char* p, size_t n) { return ::write(fd, p, n); });
}

bool SendAll(int fd, const void* data, size_t size) {
    return Loop(data, size,
                [fd](const char* p, size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

}  // namespace os
