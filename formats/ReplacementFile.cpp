#include "formats/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/PermissionBits.h"
#include "platform/os/WriteAll.h"

namespace {

std::string Describe(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// Errors that mean "this file system has no unnamed temporary files", not "this
// folder cannot take a file".
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

std::atomic<uint32_t> g_nTempCounter{0};

// Whether /proc gives an open file its name (for the unnamed form): 1 yes, 0 no, -1 not
// looked at yet. It does not change while the process runs.
std::atomic<int> g_nProcFds{-1};

bool ProcFdsUsable() {
    int usable = g_nProcFds.load(std::memory_order_relaxed);
    if (usable < 0) {
        usable = ::access("/proc/self/fd", X_OK) == 0 ? 1 : 0;
        g_nProcFds.store(usable, std::memory_order_relaxed);
    }
    return usable == 1;
}

// The process id in the hidden names, read once: a forked child that keeps it only
// makes names that may meet its parent's, and those are retried with the next count.
long NamePid() {
    static const long pid = static_cast<long>(::getpid());
    return pid;
}

// The new file is created as a program would be, so that its bits tell what 0777 less
// the umask is; Commit sets the bits it is to have.
constexpr mode_t kCreateMode = 0777;

}  // namespace

CReplacementFile::~CReplacementFile() {
    Abandon();
}

std::string CReplacementFile::UniqueName() const {
    size_t slash = m_strTarget.rfind('/');
    std::string base = slash == std::string::npos ? m_strTarget : m_strTarget.substr(slash + 1);
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.part", NamePid(), g_nTempCounter.fetch_add(1));
    return m_strFolder + "." + base + suffix;
}

bool CReplacementFile::Create(const std::string& target, std::string& error) {
    Abandon();
    m_strTarget = target;
    size_t slash = target.rfind('/');
    m_strFolder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    m_nSize = 0;
    m_nWriteBackAt = 0;
    m_strHead.clear();

    // The unnamed form needs /proc to give the file its name at the end.
    if (m_bAllowUnnamed && ProcFdsUsable()) {
        std::string folder = m_strFolder.empty() ? "." : m_strFolder;
        m_fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kCreateMode);
        if (m_fd >= 0) {
            m_bUnnamed = true;
            TakeCreatedStatus();
            return true;
        }
        if (!NoUnnamedFiles(errno)) {
            error = Describe(target, errno);
            return false;
        }
    }
    if (!CreateNamed(error)) return false;
    TakeCreatedStatus();
    return true;
}

// The file system and the bits the new file was made with, read once: Sync, Commit and
// the callers' batches ask for them again for every file.
void CReplacementFile::TakeCreatedStatus() {
    struct stat st;
    m_bCreatedStatus = ::fstat(m_fd, &st) == 0;
    m_nDevice = m_bCreatedStatus ? static_cast<uint64_t>(st.st_dev) : 0;
    m_nCreatedMode = m_bCreatedStatus ? st.st_mode : 0;
}

bool CReplacementFile::CreateNamed(std::string& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = UniqueName();
        m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kCreateMode);
        if (m_fd >= 0) {
            m_bUnnamed = false;
            m_strTempName = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = Describe(m_strTarget, errno);
    return false;
}

bool CReplacementFile::Write(const void* data, size_t size, std::string& error) {
    const char* p = static_cast<const char*>(data);
    if (m_strHead.size() < os::kProgramMagicSize)
        m_strHead.append(p, std::min(size, os::kProgramMagicSize - m_strHead.size()));
    if (!os::WriteAll(m_fd, data, size)) {
        m_nWriteError = errno;
        error = Describe(m_strTarget, m_nWriteError);
        return false;
    }
    m_nSize += size;
    if (m_nSize - m_nWriteBackAt >= kWriteBackStep) StartWriteBack();
    return true;
}

bool CReplacementFile::Rewind() {
    const off_t size = static_cast<off_t>(m_nSize);
    return m_fd >= 0 && ::ftruncate(m_fd, size) == 0 && ::lseek(m_fd, size, SEEK_SET) == size;
}

void CReplacementFile::StartWriteBack() {
    if (m_fd < 0 || m_nSize == m_nWriteBackAt) return;
    // Only starts the writing; a file system without it loses nothing but the overlap.
    (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    m_nWriteBackAt = m_nSize;
}

bool CReplacementFile::Sync(bool wholeFileSystem, std::string& error) {
    if (m_fd < 0) {
        error = Describe(m_strTarget, EBADF);
        return false;
    }
    if (wholeFileSystem && ::syncfs(m_fd) == 0) return true;
    // A kernel without syncfs, or one that reports its failure: this file alone.
    if (::fdatasync(m_fd) != 0) {
        error = Describe(m_strTarget, errno);
        return false;
    }
    return true;
}

uint64_t CReplacementFile::FileSystem() const {
    return m_fd >= 0 ? m_nDevice : 0;
}

bool CReplacementFile::Commit(std::string& error) {
    if (m_fd < 0) {
        error = Describe(m_strTarget, EBADF);
        return false;
    }
    // The bits go on before the file has a name, so that it never shows with others:
    // those of the file it replaces, else those of a new one (os::ReplacementMode).
    struct stat target;
    const bool found = ::stat(m_strTarget.c_str(), &target) == 0;
    const bool absent = !found && errno == ENOENT;
    const bool replaces = found && S_ISREG(target.st_mode);
    const mode_t programBits = m_bCreatedStatus ? m_nCreatedMode : 0777 & ~os::CurrentUmask();
    const mode_t mode = replaces ? target.st_mode & 0777 : os::NewFileMode(m_strHead, programBits);
    // A file system without permission bits refuses this; the bytes are still sound.
    if (!m_bCreatedStatus || mode != (m_nCreatedMode & 0777)) (void)::fchmod(m_fd, mode);
    if (m_bUnnamed) {
        char fdPath[64];
        std::snprintf(fdPath, sizeof fdPath, "/proc/self/fd/%d", m_fd);
        // A new target gets its name at once: the link is as atomic as a rename, and
        // fails where a file has come in the way meanwhile.
        if (absent &&
            ::linkat(AT_FDCWD, fdPath, AT_FDCWD, m_strTarget.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            m_bUnnamed = false;
            return CloseCommitted(error);
        }
        // Otherwise a hidden name beside the target first: a link cannot replace an
        // existing file, a rename can.
        std::string name;
        int linkError = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = UniqueName();
            if (::linkat(AT_FDCWD, fdPath, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                linkError = 0;
                break;
            }
            linkError = errno;
            if (linkError != EEXIST) break;
        }
        if (linkError) {
            error = Describe(m_strTarget, linkError);
            Abandon();
            return false;
        }
        m_strTempName = name;
        m_bUnnamed = false;
    }
    if (!CloseCommitted(error)) return false;
    if (::rename(m_strTempName.c_str(), m_strTarget.c_str()) != 0) {
        error = Describe(m_strTarget, errno);
        Abandon();
        return false;
    }
    m_strTempName.clear();
    return true;
}

bool CReplacementFile::CloseCommitted(std::string& error) {
    const int closeResult = ::close(m_fd);
    const int closeError = errno;
    m_fd = -1;
    if (closeResult != 0) {
        error = Describe(m_strTarget, closeError);
        Abandon();
        return false;
    }
    return true;
}

void CReplacementFile::Abandon() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_strTempName.empty()) {
        ::unlink(m_strTempName.c_str());
        m_strTempName.clear();
    }
    m_bUnnamed = false;
}
