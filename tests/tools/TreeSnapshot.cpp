/*
 * Walks a folder tree into a map of path to state. Kind, mode and time come from lstat, so they
 * describe a symbolic link itself, and a path that lstat cannot read is left out.
 */
#include "tests/tools/TreeSnapshot.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>

#include "tests/support/TempDir.h"

namespace tools_test {

namespace {

int64_t MtimeNs(const struct stat& st) {
    return int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

CTreeSnapshot SnapshotTree(const std::string& root, bool folderTimes) {
    CTreeSnapshot snapshot;
    namespace fs = std::filesystem;
    struct stat st;
    if (folderTimes && lstat(root.c_str(), &st) == 0) snapshot[""].m_nMtimeNs = MtimeNs(st);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string path = entry.path().string();
        if (lstat(path.c_str(), &st) != 0) continue;
        CNodeState node;
        node.m_bDirectory = S_ISDIR(st.st_mode);
        node.m_nMode = st.st_mode;
        if (!node.m_bDirectory) node.m_strBytes = testing_support::ReadText(path);
        // A folder's time changes when an entry is added or removed, so it stays 0 unless asked
        // for.
        if (!node.m_bDirectory || folderTimes) node.m_nMtimeNs = MtimeNs(st);
        char attr[64];
        ssize_t n = lgetxattr(path.c_str(), "user.DOSATTRIB", attr, sizeof attr);
        // A missing or over-64-byte attribute gives -1 and leaves the string empty.
        if (n > 0) node.m_strDosAttrib.assign(attr, static_cast<size_t>(n));
        snapshot[path.substr(root.size())] = std::move(node);
    }
    return snapshot;
}

}  // namespace tools_test
