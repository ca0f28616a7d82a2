#pragma once
// What a system-wide install puts in place, below its prefix, as sorted relative paths.

#include <string>
#include <vector>

namespace packaging_test {

// The icon sizes the desktop expects in hicolor.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

std::vector<std::string> ExpectedInstalledFiles();

// Every file and link below `root` (a folder with its trailing "/"), relative, sorted.
std::vector<std::string> FilesBelow(const std::string& root);

}  // namespace packaging_test
