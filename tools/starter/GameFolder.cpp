/*
 * Turns the environment's settings into one absolute path with a closing slash, then walks that
 * path a component at a time, opening each relative to its parent's descriptor. The steps depend
 * on each other in that order: the walk cuts names at slashes and relies on the closing one, and
 * the file check looks names up in the descriptor the walk hands over. `error` is set only when a
 * step refuses or fails.
 */
#include "tools/starter/GameFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace starter {
namespace {

// "/a//b/" -> "/a/b/"; false when a component is "." or "..".
bool Normalise(const std::string& path, std::string& out) {
    out = "/";
    size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        const size_t end = path.find('/', i);
        // With no further slash the length is npos, which takes the rest of the path.
        const std::string part = path.substr(i, end == std::string::npos ? end : end - i);
        // Only slashes were left, as at the end of "/a/b/".
        if (part.empty()) break;
        if (part == "." || part == "..") return false;
        out += part;
        out += '/';
        i = end == std::string::npos ? path.size() : end;
    }
    return true;
}

bool CheckedFolder(const std::string& path, const char* from, bool rootAllowed, std::string& folder,
                   std::string& error) {
    if (path.empty()) {
        error = std::string(from) + " is empty: set it to the folder the game belongs in";
        return false;
    }
    if (path.find('/') != 0) {
        error = std::string(from) + " \"" + path + "\" is not an absolute path";
        return false;
    }
    if (!Normalise(path, folder)) {
        error = std::string(from) + " \"" + path + "\" goes through \".\" or \"..\"";
        return false;
    }
    // Tested after normalising, so that "///" counts as the root folder too.
    if (folder == "/" && !rootAllowed) {
        error = std::string(from) + " \"" + path + "\" is the root folder";
        return false;
    }
    return true;
}

}  // namespace

bool ResolveGameFolder(const char* gameDirEnv, const char* homeEnv, std::string& folder,
                       std::string& error) {
    // Set but empty ends in an error here; it does not fall back to HOME.
    if (gameDirEnv) return CheckedFolder(gameDirEnv, "ORVIX_GAME_DIR", false, folder, error);
    if (!homeEnv || !*homeEnv) {
        error = "HOME is not set: set ORVIX_GAME_DIR to the folder the game belongs in";
        return false;
    }
    std::string home;
    // A home of "/" is odd but safe: the game goes one level below it.
    if (!CheckedFolder(homeEnv, "HOME", true, home, error)) return false;
    // `home` already ends with "/": "/home/al" gives "/home/al/Games/Skyvault/", and "/" gives
    // "/Games/Skyvault/".
    folder = home + "Games/Skyvault/";
    return true;
}

FolderCheck OpenGameFolder(const std::string& folder, const char* homeEnv, os::CScopedFd& fd,
                           std::string& error) {
    // The player's home is theirs to arrange (it may be reached through a link); the
    // game folder's path is checked below it, or from the root when it lies elsewhere.
    std::string base = "/";
    std::string home;
    // Both strings end with "/", so the prefix can only match whole components: "/home/al/" does
    // not match "/home/alice/Games/". A HOME that is unset, relative or not normalisable leaves
    // the base at "/", which has every component checked.
    if (homeEnv && *homeEnv == '/' && Normalise(homeEnv, home) &&
        folder.compare(0, home.size(), home) == 0)
        base = home;

    os::CScopedFd dir(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen()) {
        error = std::string("cannot open the root folder: ") + std::strerror(errno);
        return FolderCheck::Failed;
    }
    // `start` is at the first character of a name, and the closing slash of `folder` means the
    // search for the next one succeeds.
    for (size_t start = 1; start < folder.size();) {
        const size_t slash = folder.find('/', start);
        const std::string name = folder.substr(start, slash - start);
        const std::string part = folder.substr(0, slash);
        start = slash + 1;
        // With base "/home/al/" (9 characters), "home" and "al" give 6 and 9 and go unchecked,
        // while "Games" gives 15 and is checked. The second test covers a game folder that is the
        // home itself, where no component lies beyond the base.
        const bool checked = slash + 1 > base.size() || start == folder.size();
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (checked ? O_NOFOLLOW : 0);

        os::CScopedFd next(openat(dir.Get(), name.c_str(), flags));
        if (!next.IsOpen() && errno == ENOENT) {
            // EEXIST means that somebody made the folder since the first try; the second open and
            // the checks below then judge it like any other.
            if (mkdirat(dir.Get(), name.c_str(), 0755) != 0 && errno != EEXIST) {
                error = "cannot create the folder \"" + part + "\": " + std::strerror(errno);
                return FolderCheck::Failed;
            }
            next.Reset(openat(dir.Get(), name.c_str(), flags));
        }
        if (!next.IsOpen()) {
            // Kept because the fstatat below, made only to find a clearer message, may overwrite
            // errno.
            const int openError = errno;
            struct stat st {};
            if (fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISLNK(st.st_mode)) {
                    error = "\"" + part + "\" is a symbolic link: refusing to follow it";
                    return FolderCheck::Unsafe;
                }
                if (!S_ISDIR(st.st_mode)) {
                    error = "\"" + part + "\" exists and is not a folder";
                    return FolderCheck::Failed;
                }
            }
            error = "cannot open the folder \"" + part + "\": " + std::strerror(openError);
            return FolderCheck::Failed;
        }
        if (checked) {
            struct stat st {};
            // Asks the open descriptor, not the name, so the answer is about the very folder the
            // walk goes on from.
            if (fstat(next.Get(), &st) != 0) {
                error = "cannot examine the folder \"" + part + "\": " + std::strerror(errno);
                return FolderCheck::Failed;
            }
            if (st.st_uid != getuid() && st.st_uid != 0) {
                error = "the folder \"" + part + "\" belongs to another user (uid " +
                        std::to_string(st.st_uid) + "): refusing to run the launcher from it";
                return FolderCheck::Unsafe;
            }
            // In a sticky folder other users cannot rename or remove entries they do not own, so
            // mode 1777 passes while 0775 is refused.
            if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)) {
                error = "the folder \"" + part +
                        "\" can be written by other users: refusing to run the launcher from it";
                return FolderCheck::Unsafe;
            }
        }
        dir = std::move(next);
    }
    // Reached only when the whole walk succeeded; on the earlier returns the caller's `fd` is left
    // as it was.
    fd = std::move(dir);
    return FolderCheck::Safe;
}

FolderCheck CheckGameFile(int folderFd, const std::string& folder, const char* name,
                          std::string& error) {
    const std::string path = folder + name;
    struct stat st {};
    if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Absence is no objection here; starting a missing program fails later, at the exec.
        if (errno == ENOENT) return FolderCheck::Safe;
        error = "cannot examine \"" + path + "\": " + std::strerror(errno);
        return FolderCheck::Failed;
    }
    // The first objection found is the one reported. Unlike the folders, a file owned by root is
    // refused unless the player is root.
    const char* problem = nullptr;
    if (S_ISLNK(st.st_mode))
        problem = "is a symbolic link";
    else if (!S_ISREG(st.st_mode))
        problem = "is not a regular file";
    else if (st.st_uid != getuid())
        problem = "belongs to another user";
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        problem = "can be written by other users";
    if (!problem) return FolderCheck::Safe;
    error = "\"" + path + "\" " + problem + ": refusing to run the launcher from it";
    return FolderCheck::Unsafe;
}

}  // namespace starter
