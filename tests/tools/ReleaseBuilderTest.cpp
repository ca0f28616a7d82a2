// The package layout of a built release, checked against the source files chunk by
// chunk with zlib itself, and its independence of the number of workers.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>

#include "formats/ClassRegistry.h"
#include "formats/FileManager.h"
#include "formats/MD5.h"
#include "formats/VersionList.h"
#include "platform/os/LittleEndian.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ReleaseTree.h"
#include "tools/pack/ReleaseBuilder.h"
#include "tools/pack/ReleaseFiles.h"

namespace pack {
namespace {

using testing_support::CTempDir;
using testing_support::ReadText;

// Room for one full chunk of 102400 bytes that does not compress, but not for two. The 300000-byte
// file of random bytes (chunks of 102400, 102400 and 95200) therefore has to spread over three
// packages.
constexpr uint32_t kPackageSize = 120000;

// Reads through a byte pointer, so `at` needs no alignment. Nothing checks the range here: the
// caller keeps `at` + 4 within the string.
uint32_t Le32(const std::string& s, size_t at) {
    return os::LoadLe32(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

// Builds with fixed size and time, so that two calls differ only in the folders and worker count
// given. `error` is overwritten on success too.
bool BuildRelease(const std::string& game, const std::string& out, unsigned workers,
                  std::string& error) {
    CBuildOptions options;
    options.m_strGameDir = game;
    options.m_strOutDir = out;
    options.m_nPackageSize = kPackageSize;
    options.m_nTime = 1187654400;
    options.m_nWorkers = workers;
    CReleaseBuilder builder(options);
    bool ok = builder.Build(nullptr);
    error = builder.Error();
    return ok;
}

// Walks the catalogue in its own order and depends on it: the parts of a file must come one after
// another, and the runs of a package by rising offset. Every package is read into memory first,
// since a file's parts may lie in several of them.
TEST(ReleaseBuilder, PackagesHoldEveryFileChunkByChunkWithNothingElse) {
    CClassRegistry::AfxClassInit();
    CTempDir dir;
    std::string game = dir / "game/", out = dir / "out/";
    tools_test::MakeReleaseTree(game);
    std::string error;
    ASSERT_TRUE(BuildRelease(game, out, 0, error)) << error;

    CFileManager catalogue;
    ASSERT_TRUE(LoadReleaseCatalogue(out + "Compress.fix", catalogue, error)) << error;
    EXPECT_EQ(catalogue.m_time.GetTime(), 1187654400u);

    std::map<std::string, std::string> packages;
    std::map<std::string, uint64_t> covered;  // bytes of each package that runs cover
    for (const auto& p : catalogue.m_compressList.Items()) {
        packages[p->m_strName] = ReadText(out + "pack/" + p->m_strName);
        EXPECT_EQ(p->m_strFolder, "pack");
        EXPECT_EQ(p->m_status.m_size, packages[p->m_strName].size());
        EXPECT_LE(p->m_status.m_size, kPackageSize);
    }

    CVersionList digests;
    ASSERT_TRUE(digests.Load(out + "VersionCheck.vck"));
    size_t files = 0;
    std::string rebuilt, previous;
    for (const auto& entry : catalogue.Items()) {
        std::string path = entry->GetPath();
        if (entry->m_bDirectory) {
            EXPECT_TRUE(std::filesystem::is_directory(game + os::ToLocalPath(path))) << path;
            continue;
        }
        SCOPED_TRACE(path);
        // Part 0 starts a new file; later parts append to what the earlier packages gave.
        if (entry->m_wPartIndex == 0) rebuilt.clear();
        // A package name absent from the compress list makes at() throw, which fails the test.
        const std::string& package = packages.at(entry->m_strPackage);
        // Widened to 64 bits so that offset plus length cannot wrap around and pass the check.
        ASSERT_LE(uint64_t{entry->m_dwPartOffset} + entry->m_dwPartLength, package.size());
        // The runs follow one another: each starts where the package's covered bytes end.
        EXPECT_EQ(entry->m_dwPartOffset, covered[entry->m_strPackage]);
        covered[entry->m_strPackage] += entry->m_dwPartLength;
        // A run is a row of chunks, each with two little-endian lengths of 4 bytes, stored then
        // original, followed by the zlib stream. A chunk at 0 with 500 stored bytes puts the next
        // one at 508.
        for (size_t at = entry->m_dwPartOffset;
             at < entry->m_dwPartOffset + entry->m_dwPartLength;) {
            uint32_t stored = Le32(package, at), original = Le32(package, at + 4);
            // Checked before the length is used to allocate the output buffer.
            ASSERT_LE(original, 102400u);
            // Only a file's last chunk is short.
            if (rebuilt.size() + original < entry->m_dwFileSize) {
                EXPECT_EQ(original, 102400u);
            }
            std::string chunk(original, '\0');
            // Capacity on entry, bytes really produced on return. The comparison after the call
            // catches a stream shorter than its header says.
            uLongf size = original;
            ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(chunk.data()), &size,
                                 reinterpret_cast<const Bytef*>(package.data() + at + 8), stored),
                      Z_OK);
            ASSERT_EQ(size, original);
            rebuilt += chunk;
            at += 8 + stored;
        }
        // The source can only be compared once the last part has been appended.
        if (entry->m_wMoreParts) continue;
        std::string source = ReadText(game + os::ToLocalPath(path));
        EXPECT_EQ(rebuilt, source);
        EXPECT_EQ(entry->m_dwFileSize, source.size());
        // The digest list keys its paths with a leading backslash, which the catalogue's paths
        // lack.
        const auto digest = digests.FindDigest("\\" + path);
        ASSERT_TRUE(digest);
        EXPECT_EQ(*digest, GetFileMD5(game + os::ToLocalPath(path)));
        ++files;
    }
    // Each file was found above, so an equal count rules out digests for anything else.
    EXPECT_EQ(digests.Count(), files);
    // The runs left no gap between them; ending at the package's size also excludes bytes after
    // the last run.
    for (const auto& [name, bytes] : packages) EXPECT_EQ(covered[name], bytes.size()) << name;
}

TEST(ReleaseBuilder, OneWorkerOrManyGiveTheSameRelease) {
    CTempDir dir;
    tools_test::MakeReleaseTree(dir / "game/");
    std::string error;
    ASSERT_TRUE(BuildRelease(dir / "game/", dir / "one/", 1, error)) << error;
    ASSERT_TRUE(BuildRelease(dir / "game/", dir / "many/", 16, error)) << error;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "one/")) {
        if (e.is_directory()) continue;
        // Cutting off the first output folder leaves a path such as "pack/..." that names the same
        // file in the second.
        std::string relative = e.path().string().substr((dir / "one/").size());
        SCOPED_TRACE(relative);
        EXPECT_EQ(ReadText(e.path().string()), ReadText(dir / ("many/" + relative)));
    }
}

TEST(ReleaseBuilder, RefusesToMixWithEarlierOutputOrItsOwnSource) {
    CTempDir dir;
    tools_test::MakeReleaseTree(dir / "game/");
    // A leftover package makes the builder refuse, and it has to do so before writing: the old
    // file keeps its bytes and no catalogue appears.
    std::filesystem::create_directories(dir / "out/pack");
    testing_support::WriteText(dir / "out/pack/old.fix", "old");
    std::string error;
    EXPECT_FALSE(BuildRelease(dir / "game/", dir / "out/", 0, error));
    EXPECT_NE(error.find("the package folder is not empty"), std::string::npos) << error;
    EXPECT_EQ(ReadText(dir / "out/pack/old.fix"), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "out/Compress.fix"));

    // An output folder below the source would put the packages into the very tree being packed.
    EXPECT_FALSE(BuildRelease(dir / "game/", dir / "game/data/out/", 0, error));
    EXPECT_NE(error.find("lies inside the game folder"), std::string::npos) << error;
}

TEST(ReleaseBuilder, AnInterruptedBuildRemovesWhatItWrote) {
    CTempDir dir;
    tools_test::MakeReleaseTree(dir / "game/");
    // Set before the build starts, so the interruption does not depend on timing or on a second
    // thread.
    std::atomic<bool> cancel{true};
    CBuildOptions options;
    options.m_strGameDir = dir / "game/";
    options.m_strOutDir = dir / "out/";
    options.m_nPackageSize = kPackageSize;
    options.m_pCancel = &cancel;
    CReleaseBuilder builder(options);
    EXPECT_FALSE(builder.Build(nullptr));
    EXPECT_EQ(builder.Error(), "interrupted");
    // is_empty throws for a path that does not exist, so the folder itself has to be there, with
    // no package left in it.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out/pack"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/Compress.fix"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/VersionCheck.vck"));
}

}  // namespace
}  // namespace pack
