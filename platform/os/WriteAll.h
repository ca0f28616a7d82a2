#pragma once
// Writing every byte. A write may take fewer bytes than asked, or be interrupted by a
// signal before it takes any; both are retried until all bytes are written or a real
// error comes. On failure errno is the one the failed call left, for the caller's
// message (EIO when a call took nothing without an error, which would loop forever).

#include <cstddef>
#include <string_view>

namespace os {

bool WriteAll(int fd, const void* data, size_t size);
inline bool WriteAll(int fd, std::string_view data) {
    return WriteAll(fd, data.data(), data.size());
}

// The same on a connected socket, without SIGPIPE: a peer that has gone away is the
// error EPIPE, not the end of the program.
bool SendAll(int fd, const void* data, size_t size);
inline bool SendAll(int fd, std::string_view data) {
    return SendAll(fd, data.data(), data.size());
}

}  // namespace os
