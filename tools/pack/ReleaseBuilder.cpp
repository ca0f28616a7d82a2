/*
 * Builds a release in fixed steps: check the options and folders, scan the game folder, pack the
 * files' chunks into packages, then write the digest list and the catalogue. The packing step
 * leaves its results per file in CPacked, and the list step joins them with the scanned entries by
 * counting files in the same order. The package writer lives through both steps and removes its
 * packages on destruction unless Build reaches Keep. The first error recorded is the one reported.
 */
#include "tools/pack/ReleaseBuilder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "formats/FileManager.h"
#include "formats/ServerPath.h"
#include "platform/os/FileSystem.h"
#include "tools/pack/ChunkPipeline.h"
#include "tools/pack/PackageWriter.h"
#include "tools/pack/ProgressBar.h"
#include "tools/pack/SourceTree.h"
#include "tools/pack/VersionListText.h"

namespace pack {
namespace {

constexpr const char* kCatalogueName = "Compress.fix";
constexpr const char* kDigestListName = "VersionCheck.vck";
constexpr size_t kMaxPackageFolderName = 64;
// Part indexes 0 to 65535 are exactly what a uint16_t holds.
constexpr size_t kMaxParts = 0x10000;

// The real path of a folder, with a trailing "/"; "" (and `ec`) when it has none.
std::string RealFolder(const std::string& path, std::error_code& ec) {
    std::string out = std::filesystem::canonical(path, ec).string();
    if (ec) return {};
    // The closing slash makes a later prefix comparison match whole folder names only; the root
    // folder already has one.
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

CFileStatus EntryStatus(const os::CFileStatus& source, uint32_t size) {
    // Only the modification time is the file's own: its access time changes when the
    // build reads it and its creation time when it is copied, so both would make the
    // catalogue depend on the machine and the moment. Both take the modification time.
    CFileStatus status;
    status.m_mtime = CTime::FromSeconds(source.m_mtime);
    status.m_ctime = status.m_mtime;
    status.m_atime = status.m_mtime;
    // Given by the caller: folders pass 0, so the size a disk reports for a folder stays out of
    // the catalogue.
    status.m_size = size;
    status.m_attribute = source.m_attribute;
    return status;
}

}  // namespace

// The three vectors share one index, the file's position among the tree's files with folders left
// out. PackFiles sizes the first two before packing, because the sink writes into them by that
// index, and fills the digests once the pipeline has run.
struct CReleaseBuilder::CPacked {
    std::vector<std::vector<CPackageWriter::CPart>> m_parts;
    std::vector<uint64_t> m_storedSizes;
    std::vector<std::string> m_digests;
};

bool IsValidPackageFolder(const std::string& name) {
    if (name.empty() || name.size() > kMaxPackageFolderName || name == "." || name == "..")
        return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
    }
    return IsSafeServerPath(name);
}

bool CReleaseBuilder::Fail(const std::string& error) {
    // Keeps the first error, so a later failure can't hide the cause.
    if (m_strError.empty()) m_strError = error;
    return false;
}

bool CReleaseBuilder::PrepareFolders(std::string& packageFolder) {
    const CBuildOptions& o = m_options;
    if (o.m_nPackageSize < CBuildOptions::kMinPackageSize ||
        o.m_nPackageSize > CBuildOptions::kMaxPackageSize)
        return Fail("the package size must lie between " +
                    std::to_string(CBuildOptions::kMinPackageSize) + " and " +
                    std::to_string(CBuildOptions::kMaxPackageSize) + " bytes");
    if (!IsValidPackageFolder(o.m_strPackageFolder))
        return Fail("'" + o.m_strPackageFolder + "' cannot be a package folder name");

    std::error_code ec;
    std::string game = RealFolder(o.m_strGameDir, ec);
    if (ec) return Fail(o.m_strGameDir + ": " + ec.message());
    // Judged before anything is created: the build would pack its own output.
    std::string out = std::filesystem::weakly_canonical(o.m_strOutDir, ec).string();
    if (ec) return Fail(o.m_strOutDir + ": " + ec.message());
    if (out.empty() || out.back() != '/') out += '/';
    // Both paths are resolved and end in "/", so "/srv/game/" catches "/srv/game/out/" and itself,
    // but not "/srv/game2/".
    if (out.compare(0, game.size(), game) == 0)
        return Fail(o.m_strOutDir + ": the output folder lies inside the game folder");
    std::filesystem::create_directories(o.m_strOutDir, ec);
    if (ec) return Fail(o.m_strOutDir + ": " + ec.message());

    packageFolder = o.m_strOutDir + o.m_strPackageFolder + "/";
    // An existing folder is accepted here, since the emptiness check below decides whether it can
    // be used.
    if (::mkdir(packageFolder.c_str(), 0777) != 0 && errno != EEXIST)
        return Fail(packageFolder + ": " + std::strerror(errno));
    bool empty = std::filesystem::is_empty(packageFolder, ec);
    if (ec) return Fail(packageFolder + ": " + ec.message());
    // Packages of an earlier build would be published with the new ones.
    if (!empty) return Fail(packageFolder + ": the package folder is not empty");
    return true;
}

bool CReleaseBuilder::Build(CProgressBar* progress) {
    std::string packageFolder;
    if (!PrepareFolders(packageFolder)) return false;
    CSourceTree tree;
    if (!tree.Scan(m_options.m_strGameDir)) return Fail(tree.Error());
    m_warnings = tree.Warnings();

    // Created only now because the writer needs the folder to exist. Each return below, before
    // Keep, makes its destructor remove the packages.
    CPackageWriter writer(packageFolder, m_options.m_nPackageSize);
    CPacked packed;
    if (!PackFiles(tree, writer, progress, packed)) return false;
    if (!WriteLists(tree, writer, packed)) return false;
    writer.Keep();
    return true;
}

bool CReleaseBuilder::PackFiles(const CSourceTree& tree, CPackageWriter& writer,
                                CProgressBar* progress, CPacked& packed) {
    // Holds files only, in tree order; the position here is the file number that the chunks carry
    // and that WriteLists counts again.
    std::vector<CChunkSource> sources;
    for (const CSourceEntry& entry : tree.Entries()) {
        if (entry.m_bDirectory)
            ++m_summary.m_nFolders;
        else
            sources.push_back({entry.m_strLocalPath, entry.m_status.m_size});
    }
    m_summary.m_nFiles = sources.size();
    m_summary.m_nBytes = tree.TotalFileBytes();
    if (progress) progress->SetTotal(tree.TotalFileBytes());

    packed.m_parts.resize(sources.size());
    packed.m_storedSizes.assign(sources.size(), 0);
    size_t next = 0;  // the next file to begin
    uint64_t done = 0;
    std::string sinkError;
    // Begins every file up to `file`, ending the ones before it: files without chunks
    // (the empty ones) are begun and ended on the way.
    auto beginUpTo = [&](size_t file) {
        // Relies on chunks coming in file order. If file 0 is open, file 1 is empty and a chunk of
        // file 2 arrives, this ends 0, begins and ends 1, then begins 2. For further chunks of
        // file 2 next is already 3, so nothing happens.
        for (; next <= file; ++next) {
            if (next > 0 && !writer.EndFile(packed.m_parts[next - 1])) return false;
            writer.BeginFile();
        }
        return true;
    };
    auto sink = [&](const CChunkPipeline::CChunk& chunk) {
        if (!beginUpTo(chunk.m_nFile) ||
            !writer.AddChunk(chunk.m_pData, chunk.m_nSize, chunk.m_nCrc)) {
            // Kept apart from the pipeline's own error, so that a failed Run can report what
            // stopped the sink.
            sinkError = writer.Error();
            return false;
        }
        // Part indexes are 16-bit.
        if (writer.CurrentParts() > kMaxParts) {
            sinkError = sources[chunk.m_nFile].m_strPath + ": needs more than " +
                        std::to_string(kMaxParts) + " parts; a larger package size makes fewer";
            return false;
        }
        packed.m_storedSizes[chunk.m_nFile] += chunk.m_nSize;
        // Progress counts raw bytes because its total is the sum of the source file sizes; the
        // stored size above counts the bytes that go into packages.
        done += chunk.m_nRawSize;
        if (progress) progress->Update(done);
        return true;
    };

    // Chunks are as large as the format allows, or smaller where packages are so small
    // that such a chunk might not fit in one.
    CChunkPipeline pipeline(m_options.m_nWorkers,
                            CChunkPipeline::ChunkSizeFor(m_options.m_nPackageSize),
                            m_options.m_nLevel);
    if (!pipeline.Run(sources, sink, m_options.m_pCancel))
        return Fail(sinkError.empty() ? pipeline.Error() : sinkError);
    // Empty files after the last chunk have no chunk to begin them, and the last file has no
    // successor to end it. Without the emptiness test, size() - 1 would wrap and back() would have
    // no element.
    if (!sources.empty() &&
        (!beginUpTo(sources.size() - 1) || !writer.EndFile(packed.m_parts.back())))
        return Fail(writer.Error());
    // Must come before WriteLists: the last package is still open until here, and the catalogue
    // needs the names and sizes of all packages.
    if (!writer.Finish()) return Fail(writer.Error());
    if (progress) progress->Finish();
    packed.m_digests = pipeline.Digests();

    return true;
}

bool CReleaseBuilder::WriteLists(const CSourceTree& tree, const CPackageWriter& writer,
                                 const CPacked& packed) {
    const auto& packages = writer.Packages();
    CTime releaseTime(m_options.m_nTime);
    CFileManager catalogue;
    catalogue.m_time = releaseTime;
    for (const auto& package : packages) {
        auto item = std::make_shared<CCompressItem>();
        item->m_time = releaseTime;
        item->m_dwLength = package.m_nSize;
        item->m_strFolder = m_options.m_strPackageFolder;
        item->m_strName = package.m_strName;
        // The release time stands in for the packages' real file times, which would differ from
        // one build to the next.
        item->m_status.m_ctime = item->m_status.m_mtime = item->m_status.m_atime = releaseTime;
        item->m_status.m_size = package.m_nSize;
        item->m_status.m_attribute = static_cast<uint8_t>(os::FILE_ATTRIBUTE_NORMAL);
        catalogue.m_compressList.AddTail(std::move(item));
        m_summary.m_nPackedBytes += package.m_nSize;
    }
    m_summary.m_nPackages = packages.size();

    CVersionListText digestList;
    // Advances for files only, in step with the indexes in CPacked; counting a folder would give
    // each later file another one's parts and digest.
    size_t source = 0;
    for (const CSourceEntry& entry : tree.Entries()) {
        if (entry.m_bDirectory) {
            auto item = std::make_shared<CFileItem>();
            item->m_bDirectory = 1;
            item->m_strFolder = entry.m_strFolder;
            item->m_strName = entry.m_strName;
            item->m_status = EntryStatus(entry.m_status, 0);
            item->m_time = item->m_status.m_mtime;
            catalogue.AddTail(std::move(item));
            continue;
        }
        // The cast loses nothing, as the scan refuses files of 4 GiB or more.
        uint32_t size = static_cast<uint32_t>(entry.m_status.m_size);
        const auto& parts = packed.m_parts[source];
        // One catalogue item per part, each repeating the whole file's size, name and times. A
        // file in three parts gets indexes 0, 1, 2 and more-parts flags 1, 1, 0. An empty file
        // still has one part, of length 0, and so gets its item.
        for (size_t k = 0; k < parts.size(); ++k) {
            auto item = std::make_shared<CFileItem>();
            item->m_bDirectory = 0;
            item->m_wMoreParts = k + 1 < parts.size() ? 1 : 0;
            item->m_wPartIndex = static_cast<uint16_t>(k);
            // Not read by launchers; a near-4 GiB file that does not compress would
            // not fit, so the value stops at the largest one.
            item->m_dwStoredSize =
                static_cast<uint32_t>(std::min<uint64_t>(packed.m_storedSizes[source], UINT32_MAX));
            item->m_dwFileSize = size;
            item->m_dwPartLength = parts[k].m_nLength;
            item->m_dwPartOffset = parts[k].m_nOffset;
            item->m_strServerFolder = m_options.m_strPackageFolder;
            item->m_strPackage = packages[parts[k].m_nPackage].m_strName;
            item->m_strFolder = entry.m_strFolder;
            item->m_strName = entry.m_strName;
            item->m_status = EntryStatus(entry.m_status, size);
            item->m_time = item->m_status.m_mtime;
            catalogue.AddTail(std::move(item));
        }
        // Outside the part loop: a file has one digest line however many parts it was split into.
        digestList.Add(entry.m_strFolder + entry.m_strName, packed.m_digests[source]);
        ++source;
    }

    // The catalogue last: a release folder never names what is not complete in it.
    std::string digestPath = m_options.m_strOutDir + kDigestListName;
    if (!os::WriteFileAtomic(digestPath, digestList.Text()))
        return Fail(digestPath + ": cannot be written");
    std::string cataloguePath = m_options.m_strOutDir + kCatalogueName;
    if (!catalogue.Save(cataloguePath)) return Fail(cataloguePath + ": cannot be written");
    return true;
}

}  // namespace pack
