#pragma once
// The files and folders of a game folder as a release lists them: every folder's entry
// before its contents, and in each folder its files, then its subfolders, each sorted
// bytewise by name. The order never depends on how the file system lists a folder.
//
// A release is read by launchers on case-insensitive file systems and through
// line-based lists, so names that cannot travel are refused with a clear error: a
// backslash, a line break, two names of one folder that differ only in letter case, a
// path the launcher refuses or whose list line would be cut, a file of 4 GiB or more,
// and anything that is neither a regular file nor a folder (symbolic links included).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/FileSystem.h"

namespace pack {

struct CSourceEntry {
    bool m_bDirectory = false;
    std::string m_strFolder;  // in the catalogue's form: "" or "data\sub\"
    std::string m_strName;
    std::string m_strLocalPath;  // the file or folder on this machine
    os::CFileStatus m_status;
};

class CSourceTree {
public:
    // The longest path line of a digest list that a launcher reads whole.
    static constexpr size_t kMaxPathLine = 1023;
    static constexpr uint64_t kMaxFileSize = 0xFFFFFFFFu;

    // `root` is a folder ending with "/". False on the first problem, with Error().
    bool Scan(const std::string& root);

    const std::vector<CSourceEntry>& Entries() const { return m_entries; }
    uint64_t TotalFileBytes() const { return m_nTotalBytes; }
    const std::string& Error() const { return m_strError; }
    // Things that build but that a publisher should know of.
    const std::vector<std::string>& Warnings() const { return m_warnings; }

private:
    bool ScanFolder(const std::string& localFolder, const std::string& catalogueFolder);
    bool CheckName(const std::string& localFolder, const std::string& name);
    bool Fail(const std::string& error);

    std::string m_strRoot;
    std::vector<CSourceEntry> m_entries;
    uint64_t m_nTotalBytes = 0;
    std::string m_strError;
    std::vector<std::string> m_warnings;
};

}  // namespace pack
