#pragma once
// The files a signed release describes, each by its kind, the name the manifest gives
// it and where it lies on this machine: the control files of the release folder, the
// packages its catalogue lists and the files its launcher list names (found in the
// launcher folder). Sign describes every one of them; verify checks that the manifest
// does, and nothing else.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/FixedNames.h"
#include "formats/ReleaseManifest.h"

namespace pack {

// The release folder's control files, named as the web server publishes them.
inline constexpr const char* kCatalogueFile = cfg::kRemoteCatalogue + 1;
inline constexpr const char* kVersionCheckFile = cfg::kRemoteVersionCheck + 1;
inline constexpr const char* kLauncherListFile = cfg::kRemoteLauncherList + 1;

struct CReleaseFile {
    CReleaseManifest::Kind m_kind;
    std::string m_strName;  // as the manifest names it
    std::string m_strPath;  // on this machine
};

class CReleaseContents {
public:
    // `releaseDir` and `launcherDir` end with "/". The catalogue and the launcher list
    // (when the release has one) are read here. False when either cannot be read, or
    // names a file twice or outside its folder: Problems() say what, naming the file,
    // and Files() hold what could be found.
    bool Collect(const std::string& releaseDir, const std::string& launcherDir);

    const std::vector<CReleaseFile>& Files() const { return m_files; }
    const std::vector<std::string>& Problems() const { return m_problems; }
    // The file of this kind and name (ASCII letter case ignored, as in the manifest).
    const CReleaseFile* Find(CReleaseManifest::Kind kind, std::string_view name) const;

private:
    void Add(CReleaseManifest::Kind kind, std::string name, std::string path,
             const std::string& listPath);
    void CollectPackages(const std::string& releaseDir);
    void CollectLauncherFiles(const std::string& releaseDir, const std::string& launcherDir);

    std::vector<CReleaseFile> m_files;
    std::vector<std::string> m_problems;
    std::map<std::string, size_t> m_index;  // kind and lower-case name
};

}  // namespace pack
