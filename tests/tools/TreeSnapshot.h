#pragma once
// Everything a test can see of a folder tree: per path below the root, its kind,
// bytes, permission bits, modification time (nanoseconds) and desktop attribute
// extension. Two snapshots compare equal exactly when nothing of that changed.

#include <cstdint>
#include <map>
#include <string>

namespace tools_test {

struct CNodeState {
    bool m_bDirectory = false;
    std::string m_strBytes;
    uint32_t m_nMode = 0;
    int64_t m_nMtimeNs = 0;
    std::string m_strDosAttrib;

    bool operator==(const CNodeState&) const = default;
};

using CTreeSnapshot = std::map<std::string, CNodeState>;

// `root` ends with "/"; keys are paths relative to it ("data/map.dat"). With
// `folderTimes`, folders (the root as "") keep their modification times too, so that
// a file made and removed again shows.
CTreeSnapshot SnapshotTree(const std::string& root, bool folderTimes = false);

}  // namespace tools_test
