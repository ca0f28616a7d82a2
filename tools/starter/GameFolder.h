#pragma once
// The player's own game folder, where the starter puts the launcher and the skin
// library so that the launcher can update itself and the game without root rights.

#include <string>

namespace starter {

// The folder from `gameDirEnv` ($ORVIX_GAME_DIR) when it is set, else `homeEnv` ($HOME)
// + "/Games/Skyvault"; either may be null (unset). The result is absolute, without
// repeated or trailing slashes, and ends with one "/". False with a message for the
// player when the variable in use is empty, relative, goes through "." or "..", or
// when $ORVIX_GAME_DIR is the root folder: the starter never guesses where to write.
bool ResolveGameFolder(const char* gameDirEnv, const char* homeEnv, std::string& folder,
                       std::string& error);

// Creates `folder` (as ResolveGameFolder returns it) with every missing parent, each
// with mode 0755 (less the umask). False with a message when a part cannot be made or
// is not a folder.
bool CreateGameFolder(const std::string& folder, std::string& error);

}  // namespace starter
