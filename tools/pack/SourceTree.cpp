/*
 * Walks a game folder recursively into a flat list of entries, checking on the way that a launcher
 * could install each one. Scan resets the results and starts ScanFolder at the root; every level
 * appends its files first, then each subfolder directly followed by its contents. Names are
 * sorted, so the list doesn't depend on the order the disk returns them. The first problem ends
 * the whole scan; warnings don't.
 */
#include "tools/pack/SourceTree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/MbcsText.h"
#include "formats/ServerPath.h"

namespace pack {
namespace {

// Closes the folder stream however the scan of a folder ends.
class CScopedDir {
public:
    explicit CScopedDir(const std::string& path) : m_dir(opendir(path.c_str())) {}
    ~CScopedDir() {
        if (m_dir) closedir(m_dir);
    }
    // A copy would close the same stream twice.
    CScopedDir(const CScopedDir&) = delete;
    CScopedDir& operator=(const CScopedDir&) = delete;
    DIR* Get() const { return m_dir; }

private:
    DIR* m_dir;
};

}  // namespace

bool CSourceTree::Fail(const std::string& error) {
    if (m_strError.empty()) m_strError = error;
    return false;
}

bool CSourceTree::Scan(const std::string& root) {
    m_strRoot = root;
    m_entries.clear();
    m_warnings.clear();
    m_strError.clear();
    m_nTotalBytes = 0;
    struct stat st;
    // Follows symbolic links, so the root itself may be one; entries inside are examined with
    // lstat.
    if (stat(root.c_str(), &st) != 0) return Fail(root + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return Fail(root + ": not a folder");
    return ScanFolder(root, "");
}

bool CSourceTree::CheckName(const std::string& localFolder, const std::string& name) {
    for (char c : name) {
        // The backslash separates folders in catalogue paths: a file named "a\b" would read as
        // file "b" in folder "a". Line breaks would split its line in the digest list.
        if (c == '\\') return Fail(localFolder + name + ": the name holds a backslash");
        if (c == '\n' || c == '\r')
            return Fail(localFolder + name + ": the name holds a line break");
    }
    return true;
}

bool CSourceTree::ScanFolder(const std::string& localFolder, const std::string& catalogueFolder) {
    std::vector<std::string> names;
    {
        // The inner block closes the stream before the recursion, so a deep tree doesn't hold one
        // open folder per level.
        CScopedDir dir(localFolder);
        if (!dir.Get()) return Fail(localFolder + ": " + std::strerror(errno));
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared again after each name because the work in the loop may set it.
        errno = 0;
        while (dirent* e = readdir(dir.Get())) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(std::move(name));
            errno = 0;
        }
        if (errno != 0) return Fail(localFolder + ": " + std::strerror(errno));
    }
    std::sort(names.begin(), names.end());

    // Names that one launcher's file system would take for the same name.
    std::vector<std::pair<std::string, const std::string*>> folded;
    for (const std::string& name : names) {
        if (!CheckName(localFolder, name)) return false;
        // Points into names, which must not grow or be reordered while these pointers are in use.
        folded.emplace_back(MbsUpper(name), &name);
    }
    std::sort(folded.begin(), folded.end());
    // Sorting has put equal folded names side by side, so comparing neighbours finds every clash,
    // such as "Data.bin" and "data.bin".
    for (size_t i = 1; i < folded.size(); ++i) {
        if (folded[i].first == folded[i - 1].first)
            return Fail(localFolder + ": '" + *folded[i - 1].second + "' and '" +
                        *folded[i].second + "' differ only in letter case");
    }

    std::vector<CSourceEntry> files;
    std::vector<CSourceEntry> folders;
    for (const std::string& name : names) {
        CSourceEntry entry;
        entry.m_strFolder = catalogueFolder;
        entry.m_strName = name;
        entry.m_strLocalPath = localFolder + name;
        struct stat st;
        // Doesn't follow links, so a symbolic link is refused below as neither file nor folder.
        // That also keeps the recursion from looping through links.
        if (lstat(entry.m_strLocalPath.c_str(), &st) != 0)
            return Fail(entry.m_strLocalPath + ": " + std::strerror(errno));
        if (S_ISDIR(st.st_mode)) {
            entry.m_bDirectory = true;
        } else if (!S_ISREG(st.st_mode)) {
            return Fail(entry.m_strLocalPath + ": neither a regular file nor a folder");
        }

        std::string path = entry.m_strFolder + entry.m_strName;
        if (!IsSafeServerPath(path))
            return Fail(entry.m_strLocalPath + ": a launcher refuses the path " + path);
        // A file's digest list line is a backslash and its path.
        if (!entry.m_bDirectory && 1 + path.size() > kMaxPathLine)
            return Fail(entry.m_strLocalPath + ": the path is longer than a launcher reads");
        if (!os::GetStatus(entry.m_strLocalPath, entry.m_status))
            return Fail(entry.m_strLocalPath + ": " + std::strerror(errno));

        // Folders leave here, before the size limit and the byte total, which concern files only.
        if (entry.m_bDirectory) {
            folders.push_back(std::move(entry));
            continue;
        }
        if (entry.m_status.m_size > kMaxFileSize)
            return Fail(entry.m_strLocalPath + ": 4 GiB or more, too large for a catalogue");
        // The launcher examines only paths with a "." somewhere in them (its game
        // folder's path counts too): elsewhere such a file is never installed.
        if (path.find('.') == std::string::npos)
            m_warnings.push_back(entry.m_strLocalPath +
                                 ": no '.' in its path; a launcher whose game folder has none "
                                 "in its path never installs it");
        m_nTotalBytes += entry.m_status.m_size;
        files.push_back(std::move(entry));
    }

    for (auto& file : files) m_entries.push_back(std::move(file));
    for (auto& folder : folders) {
        std::string local = folder.m_strLocalPath + "/";
        std::string inner = folder.m_strFolder + folder.m_strName + "\\";
        m_entries.push_back(std::move(folder));
        if (!ScanFolder(local, inner)) return false;
    }
    return true;
}

}  // namespace pack
