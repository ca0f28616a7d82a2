/*
 * Builds one flat list of a release's files from three sources: the fixed control names, the
 * catalogue's packages and the launcher list's entries. Every candidate passes through Add, the
 * one place that fills the list and its index, so control bytes and duplicates are judged alike
 * for all kinds. Problems are gathered instead of ending the walk, so one run reports them
 * together. The files stand in the order of collection: control files, packages, launcher files.
 */
#include "tools/pack/ReleaseContents.h"

#include <sys/stat.h>

#include "formats/FileManager.h"
#include "formats/ServerPath.h"
#include "patch/LauncherList.h"
#include "platform/os/FileSystem.h"
#include "platform/os/NoCase.h"
#include "tools/pack/ReleaseFiles.h"

namespace pack {
namespace {

using Kind = CReleaseManifest::Kind;

// The leading digit keeps equal names of different kinds apart. A kind of value 1 with the name
// "A.Pak" gives the key "1a.pak", the same as for "a.PAK".
std::string IndexKey(Kind kind, std::string_view name) {
    std::string key(1, static_cast<char>('0' + static_cast<int>(kind)));
    for (char c : name) key += os::AsciiLower(c);
    return key;
}

// A name from the publisher's lists as it may be shown on one line.
std::string Shown(std::string_view name) {
    std::string text;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // A line feed, 0x0A, comes out as the four characters \x0A. Bytes from 0x80 up pass
        // unchanged, since names may be in any 8-bit code page.
        if (u < 0x20 || u == 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            text += "\\x";
            text += kHex[u >> 4];
            text += kHex[u & 0x0F];
        } else {
            text += c;
        }
    }
    return text;
}

// Looks at the name itself and does not follow a link, so a dangling link counts as present. It
// then fails when it is read, instead of being passed over as an absent optional file.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool CReleaseContents::Collect(const std::string& releaseDir, const std::string& launcherDir) {
    // All three are cleared together, because the index holds positions in m_files.
    m_files.clear();
    m_problems.clear();
    m_index.clear();
    // The control files are described whether or not they are there: a missing one
    // fails when it is read, naming it.
    Add(Kind::Control, kCatalogueFile, releaseDir + kCatalogueFile, "");
    Add(Kind::Control, kVersionCheckFile, releaseDir + kVersionCheckFile, "");
    if (Exists(releaseDir + kLauncherListFile))
        Add(Kind::Control, kLauncherListFile, releaseDir + kLauncherListFile, "");
    CollectPackages(releaseDir);
    CollectLauncherFiles(releaseDir, launcherDir);
    return m_problems.empty();
}

const CReleaseFile* CReleaseContents::Find(Kind kind, std::string_view name) const {
    const auto it = m_index.find(IndexKey(kind, name));
    // The pointer leads into m_files, so it holds only until the next Collect.
    return it == m_index.end() ? nullptr : &m_files[it->second];
}

void CReleaseContents::Add(Kind kind, std::string name, std::string path,
                           const std::string& listPath) {
    if (HasManifestControlBytes(name)) {
        m_problems.push_back(listPath + ": the name '" + Shown(name) +
                             "' holds control bytes, which a manifest cannot hold");
        return;
    }
    // The size taken here is the position the file gets from the push_back below. Nothing may be
    // added to m_files in between, or the index would point at the wrong file.
    const auto [it, added] = m_index.emplace(IndexKey(kind, name), m_files.size());
    if (!added) {
        // The same file listed twice is one file; two files under one name are not,
        // since launchers keep them under that name in one folder.
        if (m_files[it->second].m_strPath != path)
            m_problems.push_back(listPath + ": names two files '" + Shown(name) + "'");
        return;
    }
    m_files.push_back({kind, std::move(name), std::move(path)});
}

void CReleaseContents::CollectPackages(const std::string& releaseDir) {
    const std::string path = releaseDir + kCatalogueFile;
    CFileManager catalogue;
    std::string error;
    if (!LoadReleaseCatalogue(path, catalogue, error)) {
        m_problems.push_back(error);
        return;
    }
    for (const auto& package : catalogue.m_compressList.Items()) {
        const std::string& folder = package->m_strFolder;
        const std::string& name = package->m_strName;
        // The names come from the catalogue's data, so they are checked before they become a local
        // path. An empty name would lead to the folder instead of a file.
        if (name.empty() || !IsSafeServerPath(name) || !IsSafeServerPath(folder)) {
            m_problems.push_back(path + ": the package '" + Shown(folder) + "/" + Shown(name) +
                                 "' lies outside the release folder");
            continue;
        }
        // Where the patch server has it: its folder below the root, then its name.
        Add(Kind::Package, name, releaseDir + os::ToLocalPath(folder + "/" + name), path);
    }
}

void CReleaseContents::CollectLauncherFiles(const std::string& releaseDir,
                                            const std::string& launcherDir) {
    const std::string path = releaseDir + kLauncherListFile;
    // The launcher list is optional, so its absence is no problem to report.
    if (!Exists(path)) return;
    CLauncherList list;
    if (!list.Load(path)) {
        m_problems.push_back(path + ": cannot be read");
        return;
    }
    for (const CLauncherList::Entry& entry : list.Entries()) {
        if (entry.name.empty() || !IsSafeServerPath(entry.name)) {
            m_problems.push_back(path + ": the launcher file '" + Shown(entry.name) +
                                 "' lies outside the launcher folder");
            // Only this entry is dropped; the later ones are still collected and checked.
            continue;
        }
        Add(Kind::Launcher, entry.name, launcherDir + os::ToLocalPath(entry.name), path);
    }
}

}  // namespace pack
