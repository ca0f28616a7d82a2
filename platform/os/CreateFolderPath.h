#pragma once

#include <string>

// Creates the folder `path` with every missing folder above it: each prefix up to a
// "/" (one at index 0 is not a split point) and then the whole path. Single failures
// (the folder exists, no right to create it) are ignored and nothing is reported: a
// folder that could not be made simply does not exist afterwards.
void CreateFolderPath(const std::string& path);
