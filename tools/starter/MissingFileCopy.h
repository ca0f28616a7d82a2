#pragma once
// Puts an installed file into the game folder when the game folder has none. A file
// already there is never touched: the launcher updates itself in that folder, so the
// copy there may be newer than the installed one.

#include <string>

namespace starter {

enum class CopyResult { Copied, AlreadyPresent, Failed };

// Copies `source` to `name` in the opened folder `folderFd` (`folder` is its path, for
// messages) when nothing (not even a dangling link) is there. The copy is written under
// a temporary name in that folder, gets the source's permission bits less group and
// other write (so a program stays startable and nobody else can change it) and is
// renamed into place only when complete, without replacing a file that appeared
// meanwhile. Failed comes with a message naming the file.
CopyResult CopyWhenMissing(const std::string& source, int folderFd, const std::string& folder,
                           const char* name, std::string& error);

}  // namespace starter
