/*
 * Makes the folders from the top down, since mkdir needs the parent to exist.
 */
#include "platform/os/CreateFolderPath.h"

#include "platform/os/FileSystem.h"

void CreateFolderPath(const std::string& path) {
    for (size_t i = path.find('/', 1); i != std::string::npos; i = path.find('/', i + 1))
        os::CreateDirectory(path.substr(0, i));
    os::CreateDirectory(path);
}
