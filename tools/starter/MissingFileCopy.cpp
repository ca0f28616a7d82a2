/*
 * Copies an installed file to a place where nothing exists yet, without ever replacing what is
 * there. The content goes to a temporary file beside the target, gets its permissions and is
 * flushed to disk. Only then does RenameNoReplace give it the final name, so a reader never finds
 * a half-written target. The failures handled after the temporary file is made remove it again.
 */
#include "tools/starter/MissingFileCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two errors mean that the flag or the call is not supported. Any other one, EEXIST
    // included, is the final answer.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    // The target is in place by now, so the result is success whatever unlink returns.
    unlink(from.c_str());
    return 0;
}

bool CopyContent(int from, int to, const std::string& source, const std::string& temp,
                 std::string& error) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            // A signal interrupted the read before any data came, so it is simply tried again.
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

CopyResult CopyWhenMissing(const std::string& source, const std::string& target,
                           std::string& error) {
    struct stat st {};
    // lstat does not follow links, so even a symbolic link that leads nowhere counts as present
    // and is left alone.
    if (lstat(target.c_str(), &st) == 0) return CopyResult::AlreadyPresent;

    os::CScopedFd from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
    // st now describes the source. Asking the open descriptor, not the path, ensures that the type
    // and mode belong to the very file being copied.
    if (!from.IsOpen() || fstat(from.Get(), &st) != 0) {
        error = Reason("cannot open the installed file", source, errno);
        return CopyResult::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "the installed file \"" + source + "\" is not a regular file";
        return CopyResult::Failed;
    }

    // In the target's own folder, because neither a rename nor a hard link can cross file systems.
    std::string temp = target + ".orvix-XXXXXX";
    // mkostemp writes the chosen name over the X's in temp, so the later messages, unlink and
    // rename use the real name.
    os::CScopedFd to(mkostemp(temp.data(), O_CLOEXEC));
    if (!to.IsOpen()) {
        error = Reason("cannot create", temp, errno);
        return CopyResult::Failed;
    }
    bool ok = CopyContent(from.Get(), to.Get(), source, temp, error);
    // mkostemp creates the file with mode 0600. The mask keeps just the permission bits: 0104755
    // becomes 0755, without set-user-ID.
    if (ok && fchmod(to.Get(), st.st_mode & 0777) != 0) {
        error = Reason("cannot set the permissions of", temp, errno);
        ok = false;
    }
    // Flushed before the rename, so that the final name does not reach the disk ahead of the
    // content.
    if (ok && fsync(to.Get()) != 0) {
        error = Reason("cannot write", temp, errno);
        ok = false;
    }
    // Close stands first so that it runs after an earlier failure too; that failure's message is
    // then kept.
    if (to.Close() != 0 && ok) {
        error = Reason("cannot write", temp, errno);
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return CopyResult::Failed;
    }
    if (RenameNoReplace(temp, target) != 0) {
        // Saved before unlink, which may change errno.
        const int err = errno;
        unlink(temp.c_str());
        // Another starter put its copy there first: that one is as good as ours.
        if (err == EEXIST) return CopyResult::AlreadyPresent;
        error = Reason("cannot put the copy in place as", target, err);
        return CopyResult::Failed;
    }
    return CopyResult::Copied;
}

}  // namespace starter
