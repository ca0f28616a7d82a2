#include "tools/pack/LocalDigest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "formats/MD5.h"

namespace pack {

bool DigestLocalFile(const std::string& path, std::string& digest, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = path + ": is a folder";
        return false;
    }
    digest = GetFileMD5("/proc/self/fd/" + std::to_string(fd));
    ::close(fd);
    if (digest.empty()) {
        error = path + ": read error";
        return false;
    }
    return true;
}

}  // namespace pack
