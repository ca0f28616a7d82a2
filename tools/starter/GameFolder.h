#pragma once
// The player's own game folder, where the starter puts the launcher and the skin
// library so that the launcher can update itself and the game without root rights.

#include <string>

#include "platform/os/ScopedFd.h"

namespace starter {

// The folder from `gameDirEnv` ($ORVIX_GAME_DIR) when it is set, else `homeEnv` ($HOME)
// + "/Games/Skyvault"; either may be null (unset). The result is absolute, without
// repeated or trailing slashes, and ends with one "/". False with a message for the
// player when the variable in use is empty, relative, goes through "." or "..", or
// when $ORVIX_GAME_DIR is the root folder: the starter never guesses where to write.
bool ResolveGameFolder(const char* gameDirEnv, const char* homeEnv, std::string& folder,
                       std::string& error);

enum class FolderCheck { Safe, Unsafe, Failed };

// Opens `folder` (as ResolveGameFolder returns it) into `fd`, making each missing part
// with mode 0755 (less the umask). The path is walked from "/" with openat, so that
// what is checked is what is used: below the player's home (`homeEnv`, when the folder
// lies in it) or else below "/", no symbolic link is followed, and every folder there
// and the game folder itself must belong to the player or root and must not be writable
// by group or others unless it has the sticky bit. Unsafe or Failed come with a message
// of one line naming the folder.
FolderCheck OpenGameFolder(const std::string& folder, const char* homeEnv, os::CScopedFd& fd,
                           std::string& error);

// Whether `name` in the opened game folder `folderFd` may be run or loaded: absent, or a
// regular file of the player's that group and others cannot write.
FolderCheck CheckGameFile(int folderFd, const std::string& folder, const char* name,
                          std::string& error);

}  // namespace starter
