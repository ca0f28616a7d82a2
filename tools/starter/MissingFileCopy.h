#pragma once
// Puts an installed file into the game folder when the game folder has none. A file
// already there is never touched: the launcher updates itself in that folder, so the
// copy there may be newer than the installed one.

#include <string>

namespace starter {

enum class CopyResult { Copied, AlreadyPresent, Failed };

// Copies `source` to `target` when nothing (not even a dangling link) is at `target`.
// The copy is written under a temporary name in the target's folder, gets the source's
// permission bits (so a program stays startable) and is renamed into place only when
// complete, without replacing a file that appeared meanwhile. Failed comes with a
// message naming the file.
CopyResult CopyWhenMissing(const std::string& source, const std::string& target,
                           std::string& error);

}  // namespace starter
