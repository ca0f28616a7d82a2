/*
 * Opens the file, refuses folders and digests it through the open descriptor, so the file checked
 * is the file hashed.
 */
#include "tools/pack/LocalDigest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/MD5.h"
#include "platform/os/ScopedFd.h"

namespace pack {

bool DigestLocalFile(const std::string& path, std::string& digest, std::string& error) {
    os::CScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd.Get(), &st) != 0 || S_ISDIR(st.st_mode)) {
        error = path + ": is a folder";
        return false;
    }
    // The /proc name lasts only as long as the descriptor, so fd must stay open until GetFileMD5
    // returns.
    digest = GetFileMD5("/proc/self/fd/" + std::to_string(fd.Get()));
    if (digest.empty()) {
        error = path + ": read error";
        return false;
    }
    return true;
}

}  // namespace pack
