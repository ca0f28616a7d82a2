#pragma once
// The folder of the running executable, with its trailing "/". The launcher treats it
// as the game folder; tests point it at a temporary folder instead.

#include <string>

namespace os {

std::string GetModuleFolder();

// Makes GetModuleFolder return `folder` (a "/" is appended when missing); an empty
// string goes back to the real executable's folder.
void SetModuleFolderForTest(const std::string& folder);

}  // namespace os
