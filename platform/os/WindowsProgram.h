#pragma once
// Telling a Windows program from a native one, and finding a program on the PATH.

#include <string>

namespace os {

// True when `path` is a Windows program: it starts with "MZ", and the offset at 0x3C
// (e_lfanew, 32-bit little-endian) points, within the file, at the signature "PE\0\0".
// Anything else (an ELF program, a script, a short or unreadable file) is not.
bool IsWindowsProgram(const std::string& path);

// The first executable regular file named `name` in the folders of `searchPath` (the
// PATH form: folders separated by ":"; an empty entry is the working folder, as the
// shell takes it). "" when there is none.
std::string FindOnPath(const std::string& name, const std::string& searchPath);

// True when `path` is a regular file (links followed) that this process may execute.
bool IsExecutableFile(const std::string& path);

}  // namespace os
