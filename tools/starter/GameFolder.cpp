/*
 * Decides which folder the game goes in and creates it. ResolveGameFolder picks the variable to
 * use and has CheckedFolder validate it and Normalise clean it up. CreateGameFolder then relies on
 * the resulting form, absolute and ending with one slash, to find the parents it must make.
 */
#include "tools/starter/GameFolder.h"

#include <sys/stat.h>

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
        const std::string part = path.substr(i, end == std::string::npos ? end : end - i);
        // Reached when only slashes were left: for "/a//b/" the last round starts at i = 6, the
        // length, where substr still gives an empty string.
        if (part.empty()) break;
        if (part == "." || part == "..") return false;
        out += part;
        out += '/';
        i = end == std::string::npos ? path.size() : end;
    }
    return true;
}

bool CheckedFolder(const std::string& path, const char* from, bool rootAllowed,
                   std::string& folder, std::string& error) {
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
    // Tested on the normalised form, so that "///" counts as the root too.
    if (folder == "/" && !rootAllowed) {
        error = std::string(from) + " \"" + path + "\" is the root folder";
        return false;
    }
    return true;
}

}  // namespace

bool ResolveGameFolder(const char* gameDirEnv, const char* homeEnv, std::string& folder,
                       std::string& error) {
    // A variable that is set but empty is refused by CheckedFolder and does not fall back to HOME.
    if (gameDirEnv) return CheckedFolder(gameDirEnv, "ORVIX_GAME_DIR", false, folder, error);
    if (!homeEnv || !*homeEnv) {
        error = "HOME is not set: set ORVIX_GAME_DIR to the folder the game belongs in";
        return false;
    }
    std::string home;
    // A home of "/" is odd but safe: the game goes one level below it.
    if (!CheckedFolder(homeEnv, "HOME", true, home, error)) return false;
    // home already ends with a slash: "/home/ann" gives "/home/ann/Games/Skyvault/", and "/" gives
    // "/Games/Skyvault/".
    folder = home + "Games/Skyvault/";
    return true;
}

bool CreateGameFolder(const std::string& folder, std::string& error) {
    // Each prefix ending in "/" (the root itself excluded), parents first.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        // "/a/b/" yields "/a", then "/a/b". Without the final slash the last folder would be left
        // out.
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0755) == 0) continue;
        // Kept for the message, because stat may overwrite errno.
        const int mkdirError = errno;
        struct stat st {};
        // mkdir also fails for a folder that exists, whatever error it reports, so stat decides.
        // It follows symbolic links: a link to a folder is accepted.
        if (stat(part.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) continue;
            error = "\"" + part + "\" exists and is not a folder";
            return false;
        }
        error = "cannot create the folder \"" + part + "\": " + std::strerror(mkdirError);
        return false;
    }
    return true;
}

}  // namespace starter
