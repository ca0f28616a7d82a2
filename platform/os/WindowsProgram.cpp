#include "platform/os/WindowsProgram.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/os/ScopedFd.h"

namespace os {
namespace {

constexpr size_t kOffsetField = 0x3C;  // e_lfanew in the MZ header
constexpr char kPeSignature[4] = {'P', 'E', '\0', '\0'};

uint32_t LittleEndian32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadFully(int fd, void* buffer, size_t size, off_t offset) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = ::pread(fd, out, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace

bool IsWindowsProgram(const std::string& path) {
    CScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    unsigned char header[kOffsetField + 4];
    if (size < sizeof header || !ReadFully(fd.Get(), header, sizeof header, 0)) return false;
    if (header[0] != 'M' || header[1] != 'Z') return false;
    // Only the four bytes the header points at are read, wherever in the file they are.
    const uint64_t pe = LittleEndian32(header + kOffsetField);
    if (pe + sizeof kPeSignature > size) return false;
    char signature[sizeof kPeSignature];
    if (!ReadFully(fd.Get(), signature, sizeof signature, static_cast<off_t>(pe))) return false;
    return std::memcmp(signature, kPeSignature, sizeof kPeSignature) == 0;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& name, const std::string& searchPath) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    size_t start = 0;
    for (;;) {
        const size_t colon = searchPath.find(':', start);
        std::string folder =
            searchPath.substr(start, colon == std::string::npos ? colon : colon - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        if (colon == std::string::npos) return {};
        start = colon + 1;
    }
}

}  // namespace os
