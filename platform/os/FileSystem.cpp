/*
 * Maps paths written with backslashes and loose letter case onto real local ones, and does the
 * file work on the result: status, attributes, folders, deletion, whole-file reads and atomic
 * replacement. Public calls pass their path through FsPath before touching the disk, except
 * SetNewFileStatus, which takes one already resolved. Attributes are split between the mode bits
 * and one extended attribute, and SetFileAttributes and GetFileAttributes must agree on that
 * split. Failures come back as false or INVALID_FILE_ATTRIBUTES, not as exceptions of this code's
 * own.
 */
#include "platform/os/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <vector>

#include "platform/os/NoCase.h"
#include "platform/os/PermissionBits.h"
#include "platform/os/ScopedFd.h"
#include "platform/os/WriteAll.h"

namespace os {
namespace {

constexpr const char* kDosAttrName = "user.DOSATTRIB";
// The bits that a Unix mode cannot express. Read-only and directory come from stat, so they are
// masked out when the extended attribute is read or written.
constexpr uint32_t kXattrBits =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Uses lstat, so a link whose target is gone still counts as existing and keeps its spelling.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name matches `name` case-insensitively, or "".
std::string FindNoCase(const std::string& folder, std::string_view name) {
    // An empty folder means the first component of a relative path, looked up in the current
    // directory.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* e = readdir(dir)) {
        // When several entries differ only in case, the first one readdir returns wins.
        if (EqualNoCase(e->d_name, name)) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

bool SetTimes(const std::string& p, const CFileStatus& status);
bool SetLocalAttributes(const std::string& p, uint32_t attributes, bool fresh);

}  // namespace

std::string ToLocalPath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string FsPath(std::string_view path) {
    std::string local = ToLocalPath(path);
    // An exact spelling beats any case variant. This also makes it cheap to resolve an already
    // resolved path again, as GetStatus and SetStatus do through the attribute calls.
    if (local.empty() || Exists(local)) return local;

    std::string out;
    size_t pos = 0;
    if (local[0] == '/') {
        out = "/";
        pos = 1;
    }
    // Goes false at the first component found in no spelling: nothing can exist below it, so the
    // rest is copied as given. With "data/maps" on disk, "Data\Maps\New\A.txt" becomes
    // "data/maps/New/A.txt".
    bool resolving = true;
    while (pos <= local.size()) {
        size_t slash = local.find('/', pos);
        size_t end = slash == std::string::npos ? local.size() : slash;
        std::string_view part(local.data() + pos, end - pos);
        if (!part.empty()) {
            std::string candidate = out + std::string(part);
            if (resolving && part != "." && part != ".." && !Exists(candidate)) {
                std::string match = FindNoCase(out, part);
                if (match.empty())
                    resolving = false;
                else
                    candidate = out + match;
            }
            out = candidate;
        }
        if (slash == std::string::npos) break;
        out += '/';
        pos = slash + 1;
    }
    return out;
}

bool CanOpenForReading(const std::string& path) {
    std::string p = FsPath(path);
    // A FIFO without a writer would hold the open up for ever.
    CScopedFd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    // A read-only open succeeds on a folder too, so the type has to be checked separately.
    return fd.IsOpen() && fstat(fd.Get(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool GetFileSize(const std::string& path, uint64_t& size) {
    struct stat st;
    if (::stat(FsPath(path).c_str(), &st) != 0) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool GetStatus(const std::string& path, CFileStatus& status) {
    std::string p = FsPath(path);
    struct statx sx;
    if (statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    // The kernel clears STATX_BTIME in the returned mask when the file system has no creation
    // time.
    status.m_ctime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
    status.m_mtime = sx.stx_mtime.tv_sec;
    status.m_atime = sx.stx_atime.tv_sec;
    status.m_size = sx.stx_size;
    uint32_t attr = GetFileAttributes(p);
    // Valid attributes fit in a byte, but the invalid marker would be cut to 0xFF, every bit set,
    // so it becomes 0.
    status.m_attribute = static_cast<uint8_t>(attr == INVALID_FILE_ATTRIBUTES ? 0 : attr);
    return true;
}

bool SetStatus(const std::string& path, const CFileStatus& status) {
    std::string p = FsPath(path);
    // If the times cannot be set, the attributes are left alone.
    return SetTimes(p, status) && SetFileAttributes(p, status.m_attribute);
}

bool SetNewFileStatus(const std::string& localPath, const CFileStatus& status) {
    return SetTimes(localPath, status) && SetLocalAttributes(localPath, status.m_attribute, true);
}

uint32_t GetFileAttributes(const std::string& path) {
    std::string p = FsPath(path);
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
    uint32_t attr = 0;
    if (!(st.st_mode & S_IWUSR)) attr |= FILE_ATTRIBUTE_READONLY;
    if (S_ISDIR(st.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
    char buf[32] = {};
    // One byte is kept back for the terminator, as the stored value has none. A value too long for
    // the buffer makes the call fail and counts as no extra bits.
    ssize_t n = getxattr(p.c_str(), kDosAttrName, buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = '\0';
        // Base 0 accepts the "0x" prefix that SetLocalAttributes writes: "0x22" gives hidden plus
        // archive.
        attr |= static_cast<uint32_t>(std::strtoul(buf, nullptr, 0)) & kXattrBits;
    }
    return attr ? attr : FILE_ATTRIBUTE_NORMAL;
}

bool SetFileAttributes(const std::string& path, uint32_t attributes) {
    return SetLocalAttributes(FsPath(path), attributes, false);
}

namespace {

bool SetTimes(const std::string& p, const CFileStatus& status) {
    timespec times[2];
    // UTIME_OMIT leaves that time unchanged, and tv_sec is then ignored.
    times[0].tv_nsec = status.m_atime ? 0 : UTIME_OMIT;
    times[0].tv_sec = status.m_atime;
    times[1].tv_nsec = status.m_mtime ? 0 : UTIME_OMIT;
    times[1].tv_sec = status.m_mtime;
    return utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

// `fresh`: the file has no extended attributes, so none need removing.
bool SetLocalAttributes(const std::string& p, uint32_t attributes, bool fresh) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    // Read-only takes away all three write bits, but clearing it returns only the owner's: 0664
    // becomes 0444, then 0644.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (mode != (st.st_mode & 07777) && ::chmod(p.c_str(), mode) != 0) return false;

    uint32_t extra = attributes & kXattrBits;
    if (extra) {
        char buf[16];
        int n = std::snprintf(buf, sizeof buf, "0x%x", extra);
        // File systems without user attributes simply do not keep these bits.
        setxattr(p.c_str(), kDosAttrName, buf, static_cast<size_t>(n), 0);
    } else if (!fresh) {
        // The result is ignored because having no attribute to remove is the usual case.
        removexattr(p.c_str(), kDosAttrName);
    }
    return true;
}

}  // namespace

bool CreateDirectory(const std::string& path) {
    // Since FsPath finds case variants, asking for "Data" beside an existing "data" fails as
    // already existing.
    return ::mkdir(FsPath(path).c_str(), 0777) == 0;
}

bool DeleteFile(const std::string& path) {
    std::string p = FsPath(path);
    struct stat st;
    // lstat looks at the link itself, so a link to a folder is removed as a file and its target
    // stays.
    if (lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    return ::unlink(p.c_str()) == 0;
}

bool ReadFile(const std::string& path, std::string& contents) {
    CScopedFd f(::open(FsPath(path).c_str(), O_RDONLY | O_CLOEXEC));
    if (!f.IsOpen()) return false;
    struct stat st;
    if (fstat(f.Get(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    // Cleared only once the file is open, so an earlier failure leaves the caller's string alone;
    // a later read error leaves the part read so far.
    contents.clear();
    std::vector<char> buf(64 * 1024);
    for (;;) {
        ssize_t n = ::read(f.Get(), buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        contents.append(buf.data(), static_cast<size_t>(n));
    }
}

bool WriteFileAtomic(const std::string& path, std::string_view contents) {
    std::string target = FsPath(path);
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // For "a/b.ini" the template is "a/.b.ini.XXXXXX". It must share the target's folder, because
    // rename cannot cross file systems.
    std::string temp = (slash == std::string::npos ? std::string() : folder) + "." + base + ".XXXXXX";

    const mode_t mode = ReplacementMode(target, {});

    // mkostemp writes the chosen name into this buffer, which rename and unlink then use.
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    CScopedFd file(mkostemp(name.data(), O_CLOEXEC));
    if (!file.IsOpen()) return false;
    const int fd = file.Get();
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, contents) && fsync(fd) == 0;
    // Close comes first in the expression so that it runs even after a failure, and its own error
    // counts too.
    ok = file.Close() == 0 && ok;
    if (ok) ok = ::rename(name.data(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(name.data());
        return false;
    }
    // Make the rename itself durable.
    CScopedFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The target is already replaced here, so a failure to flush the folder does not change the
    // result.
    if (dir.IsOpen()) fsync(dir.Get());
    return true;
}

}  // namespace os
