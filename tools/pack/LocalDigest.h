#pragma once
// The launcher's MD5 digest text of a file named on this machine's command line.
// Local names may hold backslashes, which the engine's path conversion would take for
// separators: the file is opened here and digested through its descriptor.

#include <string>

namespace pack {

// False with `error` (the system's reason) when the file cannot be read.
bool DigestLocalFile(const std::string& path, std::string& digest, std::string& error);

}  // namespace pack
