/*
 * Copies through a temporary file in the target's own folder, so that the final name appears in
 * one step and only with full content. Each stage runs only while the earlier ones succeeded, and
 * the first failure supplies the message. Once the temporary file exists, a failing path removes
 * it before returning.
 */
#include "tools/starter/MissingFileCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/os/ScopedFd.h"
#include "platform/os/WriteAll.h"

namespace starter {
namespace {

std::string Reason(const std::string& what, const std::string& path, int err) {
    return what + " \"" + path + "\": " + std::strerror(err);
}

// Renames without replacing: EEXIST when `to` exists. File systems without the
// no-replace rename get a hard link and an unlink, which refuse the same way.
int RenameNoReplace(int dirFd, const std::string& from, const char* to) {
    // EINVAL is how a file system without the flag answers, and ENOSYS a kernel without the call;
    // other errors, EEXIST among them, go to the caller in errno.
    if (renameat2(dirFd, from.c_str(), dirFd, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (linkat(dirFd, from.c_str(), dirFd, to, 0) != 0) return -1;
    // The result is ignored because the target is already complete; a failure here only leaves a
    // second name for the same file.
    unlinkat(dirFd, from.c_str(), 0);
    return 0;
}

// A new file of our own beside the target, under a name nobody else has taken.
os::CScopedFd CreateTemporary(int dirFd, const char* name, std::string& temp) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Exactly enough: 7 characters of ".orvix-", 8 hex digits and the terminator.
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".orvix-%08x", static_cast<unsigned>(random()));
        temp = std::string(name) + suffix;
        os::CScopedFd fd(openat(dirFd, temp.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Only a name collision is worth another try. For other errors the closed descriptor goes
        // back with `temp` naming the file that could not be made, for the caller's message.
        if (fd.IsOpen() || errno != EEXIST) return fd;
    }
    return os::CScopedFd();
}

bool CopyContent(int from, int to, const std::string& source, const std::string& temp,
                 std::string& error) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            // A signal arrived before any data was read, so nothing is lost by reading again.
            if (errno == EINTR) continue;
            error = Reason("cannot read", source, errno);
            return false;
        }
        if (!os::WriteAll(to, buffer.data(), static_cast<size_t>(n))) {
            error = Reason("cannot write", temp, errno);
            return false;
        }
    }
}

}  // namespace

CopyResult CopyWhenMissing(const std::string& source, int folderFd, const std::string& folder,
                           const char* name, std::string& error) {
    const std::string target = folder + name;
    struct stat st {};
    // Spares the copying in the usual case. It does not settle the matter, since a file may still
    // appear before the rename, which checks again.
    if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return CopyResult::AlreadyPresent;

    os::CScopedFd from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!from.IsOpen() || fstat(from.Get(), &st) != 0) {
        error = Reason("cannot open the installed file", source, errno);
        return CopyResult::Failed;
    }
    // A folder can be opened for reading too, so opening alone does not rule it out.
    if (!S_ISREG(st.st_mode)) {
        error = "the installed file \"" + source + "\" is not a regular file";
        return CopyResult::Failed;
    }

    std::string temp;
    os::CScopedFd to = CreateTemporary(folderFd, name, temp);
    if (!to.IsOpen()) {
        error = Reason("cannot create", folder + temp, errno);
        return CopyResult::Failed;
    }
    bool ok = CopyContent(from.Get(), to.Get(), source, folder + temp, error);
    // Set on the descriptor, so the umask has no say: a source of 0775 gives 0755, and 0644 stays
    // 0644. Until now the file had at most the 0600 it was created with.
    if (ok && fchmod(to.Get(), st.st_mode & 0755) != 0) {
        error = Reason("cannot set the permissions of", folder + temp, errno);
        ok = false;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file, which later runs would take as already present.
    if (ok && fsync(to.Get()) != 0) {
        error = Reason("cannot write", folder + temp, errno);
        ok = false;
    }
    // Closed even after a failure, but a close error is reported only if nothing went wrong before
    // it.
    if (to.Close() != 0 && ok) {
        error = Reason("cannot write", folder + temp, errno);
        ok = false;
    }
    if (!ok) {
        unlinkat(folderFd, temp.c_str(), 0);
        return CopyResult::Failed;
    }
    if (RenameNoReplace(folderFd, temp, name) != 0) {
        // Saved before the unlinkat, which may change errno.
        const int err = errno;
        unlinkat(folderFd, temp.c_str(), 0);
        // Another starter put its copy there first: that one is as good as ours.
        if (err == EEXIST) return CopyResult::AlreadyPresent;
        error = Reason("cannot put the copy in place as", target, err);
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

}  // namespace starter
