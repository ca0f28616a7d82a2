// A release made by the built tool, unpacked again and compared with its source, as a
// publisher and a launcher would use it.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "tests/support/TempDir.h"
#include "tests/tools/PackRunner.h"
#include "tests/tools/ReleaseTree.h"
#include "tests/tools/TreeSnapshot.h"

namespace tools_test {
namespace {

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

// The bytes of every file below `root`, by relative path.
std::map<std::string, std::string> FileBytes(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& [path, node] : SnapshotTree(root))
        if (!node.m_bDirectory) files[path] = node.m_strBytes;
    return files;
}

CRunResult Build(const std::string& game, const std::string& out) {
    return RunPack({"build", game, out, "--package-size", kPackageSize, "--time", kReleaseTime});
}

TEST(PackRoundTrip, UnpackRebuildsTheTreeAndCompareSeesExactlyTheChangedFile) {
    CTempDir dir;
    std::string game = dir / "game/", out = dir / "out/", inst = dir / "inst/";
    MakeReleaseTree(game);

    CRunResult built = Build(game, out);
    ASSERT_EQ(built.m_nCode, 0) << built.m_strErr;
    // Not a terminal: no progress bar, and the tree gives nothing to warn about.
    EXPECT_EQ(built.m_strErr, "");

    CRunResult shown = RunPack({"inspect", out + "Compress.fix"});
    ASSERT_EQ(shown.m_nCode, 0) << shown.m_strErr;
    nlohmann::json catalogue = nlohmann::json::parse(shown.m_strOut);
    std::vector<nlohmann::json> bigParts;
    for (const auto& entry : catalogue["entries"])
        if (entry["name"] == kBigFile) bigParts.push_back(entry);
    ASSERT_EQ(bigParts.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(bigParts[k]["partIndex"], k);
        EXPECT_EQ(bigParts[k]["moreParts"], k < 2 ? 1 : 0);
    }
    EXPECT_NE(bigParts[0]["package"], bigParts[1]["package"]);
    EXPECT_NE(bigParts[1]["package"], bigParts[2]["package"]);

    CRunResult unpacked = RunPack({"unpack", out + "Compress.fix", out + "pack", inst});
    ASSERT_EQ(unpacked.m_nCode, 0) << unpacked.m_strErr;
    // Bytes, modes (the read-only file too), file times and attributes; no extra file.
    EXPECT_EQ(SnapshotTree(inst), SnapshotTree(game));

    CTreeSnapshot before = SnapshotTree(inst, true);
    CRunResult current = RunPack({"compare", inst, out + "Compress.fix", out + "VersionCheck.vck"});
    ASSERT_EQ(current.m_nCode, 0) << current.m_strErr;
    EXPECT_EQ(nlohmann::json::parse(current.m_strOut),
              nlohmann::json::parse(R"({"entries": [], "packages": []})"));
    EXPECT_EQ(SnapshotTree(inst, true), before);

    // Same size, other bytes: only the digest tells.
    WriteText(inst + kBigFile, GeneratedBytes(300000, 99, false));
    before = SnapshotTree(inst, true);
    CRunResult changed = RunPack({"compare", inst, out + "Compress.fix", out + "VersionCheck.vck"});
    ASSERT_EQ(changed.m_nCode, 0) << changed.m_strErr;
    nlohmann::json needed = nlohmann::json::parse(changed.m_strOut);
    ASSERT_EQ(needed["entries"].size(), 3u);
    ASSERT_EQ(needed["packages"].size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(needed["entries"][k], bigParts[k]);
        EXPECT_EQ(needed["packages"][k]["name"], bigParts[k]["package"]);
    }
    EXPECT_EQ(SnapshotTree(inst, true), before);
}

TEST(PackRoundTrip, SameTreeAndTimeGiveTheSameBytes) {
    CTempDir dir;
    // The second tree is made in the opposite order, so its folders list differently.
    MakeReleaseTree(dir / "a/");
    MakeReleaseTree(dir / "b/", true);
    ASSERT_EQ(Build(dir / "a/", dir / "out-a/").m_nCode, 0);
    ASSERT_EQ(Build(dir / "b/", dir / "out-b/").m_nCode, 0);

    std::map<std::string, std::string> a = FileBytes(dir / "out-a/");
    EXPECT_EQ(a, FileBytes(dir / "out-b/"));
    EXPECT_GT(a.size(), 2u + 3u);  // the catalogue, the digest list and the packages
}

}  // namespace
}  // namespace tools_test
