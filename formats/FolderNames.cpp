#include "formats/FolderNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/os/FileSystem.h"
#include "platform/os/NoCase.h"

namespace {

std::string Folded(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = os::AsciiLower(c);
    return folded;
}

}  // namespace

void CFolderNames::Reset(const std::string& folder) {
    m_strFolder = folder;
    m_bListed = false;
}

void CFolderNames::List() {
    m_bListed = true;
    m_exact.clear();
    m_folded.clear();
    DIR* dir = ::opendir(m_strFolder.empty() ? "." : m_strFolder.c_str());
    m_bListable = dir != nullptr;
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        m_exact.insert(e->d_name);
        m_folded.emplace(Folded(e->d_name), e->d_name);  // the first in the folder's order
    }
    ::closedir(dir);
}

std::string CFolderNames::Resolve(const std::string& name, bool& exists) {
    const bool plain = !name.empty() && name != "." && name != ".." &&
                       name.find_first_of("/\\") == std::string::npos;
    if (plain && !m_bListed) List();
    if (!plain || !m_bListable) {
        const std::string path = os::FsPath(m_strFolder + name);
        struct stat st;
        exists = ::lstat(path.c_str(), &st) == 0;
        return path;
    }
    exists = true;
    if (m_exact.count(name)) return m_strFolder + name;
    const auto it = m_folded.find(Folded(name));
    if (it != m_folded.end()) return m_strFolder + it->second;
    exists = false;
    return m_strFolder + name;
}

void CFolderNames::Added(std::string_view name) {
    if (!m_bListed) return;
    m_exact.emplace(name);
    m_folded.emplace(Folded(name), std::string(name));
}
