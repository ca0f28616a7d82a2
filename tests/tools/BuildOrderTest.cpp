// The order of a build's steps on disk, seen through a build of orvix-pack with kill
// points (tests/patch/KillPoint.cpp): each package is on disk before its name says it
// is complete, and the catalogue takes its name only after the digest list, so that a
// build cut short between two steps never publishes a catalogue that the files beside
// it do not back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ReleaseTree.h"

namespace tools_test {
namespace {

using testing_support::CRunResult;
using testing_support::CTempDir;
using testing_support::RunProgram;
namespace fs = std::filesystem;

struct CCall {
    std::string m_strCall;
    std::string m_strName;  // the file name of the call's path
};

// The calls that ORVIX_KILL_COUNT=1 printed, in their order.
std::vector<CCall> Calls(const std::string& errors) {
    std::vector<CCall> calls;
    const std::string mark = "kill-point call ";
    for (size_t at = errors.find(mark); at != std::string::npos; at = errors.find(mark, at)) {
        const size_t end = errors.find('\n', at);
        const std::string line = errors.substr(at, end - at);
        at = end;
        const size_t call = line.find(": ") + 2, space = line.find(' ', call);
        const std::string path = line.substr(space + 1);
        calls.push_back({line.substr(call, space - call), path.substr(path.rfind('/') + 1)});
    }
    return calls;
}

CRunResult Build(const std::string& game, const std::string& out, const std::string& env) {
    return RunProgram({ORVIX_PACK_KILL_POINTS, "build", game, out, "--package-size", kPackageSize,
                       "--time", kReleaseTime},
                      {env});
}

TEST(PackBuildOrder, EveryPackageIsSyncedBeforeItTakesItsName) {
    CTempDir dir;
    MakeReleaseTree(dir / "game/");
    const CRunResult r = Build(dir / "game/", dir / "out/", "ORVIX_KILL_COUNT=1");
    ASSERT_EQ(r.m_nCode, 0) << r.m_strErr;
    const std::vector<CCall> calls = Calls(r.m_strErr);
    size_t renamed = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string& temp = calls[i].m_strName;
        if (calls[i].m_strCall != "rename" || !temp.starts_with(".pack")) continue;
        SCOPED_TRACE(temp);
        ++renamed;
        bool synced = false;
        for (size_t k = 0; k < i; ++k)
            synced = synced || (calls[k].m_strCall == "fsync" && calls[k].m_strName == temp);
        EXPECT_TRUE(synced) << "renamed without an fsync before";
    }
    size_t packages = 0;
    for (const auto& e : fs::directory_iterator(dir / "out/pack")) packages += e.is_regular_file();
    EXPECT_EQ(renamed, packages);
    EXPECT_GE(packages, 3u);
}

// Killed just before one of the lists takes its name: no catalogue is there yet, so
// no launcher takes the folder for a release.
TEST(PackBuildOrder, ABuildKilledBeforeEitherListIsNamedLeavesNoCatalogue) {
    struct Row {
        const char* killAt;
        bool digestList;  // whether VersionCheck.vck is there afterwards
    };
    const Row rows[] = {
        {"rename:VersionCheck:1", false},
        {"rename:Compress:1", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.killAt);
        CTempDir dir;
        MakeReleaseTree(dir / "game/");
        const CRunResult r =
            Build(dir / "game/", dir / "out/", std::string("ORVIX_KILL_AT=") + row.killAt);
        EXPECT_EQ(r.m_nCode, -1) << "not killed: " << r.m_strErr;
        EXPECT_FALSE(fs::exists(dir / "out/Compress.fix"));
        EXPECT_EQ(fs::exists(dir / "out/VersionCheck.vck"), row.digestList);
    }
}

}  // namespace
}  // namespace tools_test
