#pragma once
// Turns a game folder into what the servers publish: the package files under
// OUT_DIR/<package folder>/, the digest list OUT_DIR/VersionCheck.vck and, last, the
// catalogue OUT_DIR/Compress.fix. The same input and time give the same bytes.
//
// Nothing of a failed build stays: its package files are removed, and the catalogue,
// written last and atomically, never names packages that are not complete on disk.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/pack/ChunkPipeline.h"

namespace pack {

class CPackageWriter;
class CProgressBar;
class CSourceTree;

struct CBuildOptions {
    static constexpr uint32_t kDefaultPackageSize = 64u * 1024 * 1024;
    // Below this, packages would hold little but chunk headers.
    static constexpr uint32_t kMinPackageSize = 1024;
    // Part lengths are read as signed 32-bit values.
    static constexpr uint32_t kMaxPackageSize = 0x7FFFFFFFu;

    std::string m_strGameDir;  // ending with "/"
    std::string m_strOutDir;   // ending with "/"
    uint32_t m_nPackageSize = kDefaultPackageSize;
    std::string m_strPackageFolder = "pack";
    uint32_t m_nTime = 0;     // the catalogue's and the packages' time
    unsigned m_nWorkers = 0;  // 0: one per core the process may run on
    int m_nLevel = CChunkPipeline::kDefaultLevel;  // libdeflate's, 0 to 12
    // Set (by a signal, say) to stop the build; null: it runs to its end.
    const std::atomic<bool>* m_pCancel = nullptr;
};

struct CBuildSummary {
    size_t m_nFiles = 0;
    size_t m_nFolders = 0;
    size_t m_nPackages = 0;
    uint64_t m_nBytes = 0;        // of the files
    uint64_t m_nPackedBytes = 0;  // of the packages
};

// False when `name` cannot be a package folder (one plain folder name).
bool IsValidPackageFolder(const std::string& name);

class CReleaseBuilder {
public:
    explicit CReleaseBuilder(CBuildOptions options) : m_options(std::move(options)) {}

    // `progress` may be null.
    bool Build(CProgressBar* progress);

    const std::string& Error() const { return m_strError; }
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    const CBuildSummary& Summary() const { return m_summary; }

private:
    // What packing gave for every file, in the tree's file order.
    struct CPacked;

    bool PrepareFolders(std::string& packageFolder);
    bool PackFiles(const CSourceTree& tree, CPackageWriter& writer, CProgressBar* progress,
                   CPacked& packed);
    bool WriteLists(const CSourceTree& tree, const CPackageWriter& writer, const CPacked& packed);
    bool Fail(const std::string& error);

    CBuildOptions m_options;
    std::string m_strError;
    std::vector<std::string> m_warnings;
    CBuildSummary m_summary;
};

}  // namespace pack
