#pragma once
// Paths that come from server data (catalogue folders and names, package names, list
// names) are joined to a local folder: the game folder, or the temp folder for
// packages. Before anything is created, written, read or deleted under such a path it
// must be shown to stay inside that folder.

#include <string>
#include <string_view>

// True when `path` is relative and stays below the folder it is appended to: split on
// both "\" and "/", no component is "..", it starts with neither separator nor a drive
// letter ("C:"), and it holds no NUL byte. "" (the folder itself) is accepted.
bool IsSafeServerPath(std::string_view path);

// The message box text for a refused path; bytes that cannot be shown are escaped.
std::string RefusedPathMessage(std::string_view path);
