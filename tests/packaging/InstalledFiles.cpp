/*
 * Builds two lists of relative paths, one of the files an install should put in place and one of
 * those found below a folder. Both are sorted in the same plain string order, so a test can
 * compare them with ==.
 */
#include "tests/packaging/InstalledFiles.h"

#include <algorithm>
#include <filesystem>

namespace packaging_test {

std::vector<std::string> ExpectedInstalledFiles() {
    std::vector<std::string> files{"bin/orvix", "lib/orvix/Interface.dll",
                                   "share/applications/orvix.desktop"};
    if (ORVIX_HAS_LAUNCHER) files.push_back("lib/orvix/Orvix.exe");
    for (int size : kIconSizes) {
        const std::string s = std::to_string(size);
        // Size 48 gives "share/icons/hicolor/48x48/apps/orvix.png".
        files.push_back("share/icons/hicolor/" + s + "x" + s + "/apps/orvix.png");
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_directory())
            files.push_back(entry.path().lexically_relative(root).string());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace packaging_test
