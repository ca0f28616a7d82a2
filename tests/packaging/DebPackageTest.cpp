// The Debian package that cpack makes of this build, read back with dpkg-deb.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "tests/packaging/InstalledFiles.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::CRunResult;
using testing_support::RunProgram;

// Builds the .deb once for the whole suite with cpack, then lets the tests read it back through
// dpkg-deb. The suite set-up keeps the temp folder and cpack's result in statics, and SetUp stops
// a test when that run failed, so no test body reads a package that was not made. One test checks
// the control fields, the other the file list and the starter's mode and owner.
class DebPackage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new testing_support::CTempDir;
        s_cpack = RunProgram({ORVIX_CPACK, "--config", ORVIX_BUILD_DIR "/CPackConfig.cmake", "-G",
                              "DEB", "-B", s_dir->Path()});
    }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override { ASSERT_EQ(s_cpack.m_nCode, 0) << s_cpack.m_strOut << s_cpack.m_strErr; }

    // Takes the first .deb the folder scan meets, or "" when there is none. The scan's order is
    // unspecified, so the folder must hold just one.
    static std::string Package() {
        for (const auto& e : std::filesystem::directory_iterator(s_dir->Path()))
            if (e.path().extension() == ".deb") return e.path().string();
        return "";
    }
    static std::string Field(const std::string& name) {
        CRunResult r = RunProgram({ORVIX_DPKG_DEB, "--field", Package(), name});
        // Not an ASSERT: a fatal assertion needs a function that returns void.
        EXPECT_EQ(r.m_nCode, 0) << r.m_strErr;
        while (!r.m_strOut.empty() && r.m_strOut.back() == '\n') r.m_strOut.pop_back();
        return r.m_strOut;
    }

    static testing_support::CTempDir* s_dir;
    static CRunResult s_cpack;
};
testing_support::CTempDir* DebPackage::s_dir = nullptr;
CRunResult DebPackage::s_cpack;

TEST_F(DebPackage, IsNamedOrvixAndDependsOnWhatItsProgramsLoad) {
    ASSERT_NE(Package(), "");
    EXPECT_EQ(Field("Package"), "orvix");
    // The added separators let the first and last entries match like the others: "libc6 (>= 2),
    // libcairo2" becomes ", libc6 (>= 2), libcairo2,", where ", libc6 " and ", libcairo2," are
    // found, while libc6-dev would not count as libc6.
    const std::string depends = ", " + Field("Depends") + ",";
    // The libraries come from the programs themselves when dpkg-shlibdeps is there.
    std::vector<std::string> needed{"fonts-dejavu-core", "fonts-wqy-microhei", "libcairo2",
                                    "libpango-1.0-0"};
    if (ORVIX_SHLIBDEPS) needed.insert(needed.end(), {"libc6", "libstdc++6"});
    if (ORVIX_HAS_LAUNCHER)
        needed.insert(needed.end(), {"libgtk-3-0", "libwebkit2gtk-4.1-0", "libcurl4",
                                     ORVIX_DECODER_PACKAGE, "bubblewrap", "xdg-dbus-proxy"});
    for (const std::string& package : needed) {
        // A name is followed by its version constraint or by the list's next comma.
        const bool listed = depends.find(", " + package + " ") != std::string::npos ||
                            depends.find(", " + package + ",") != std::string::npos;
        EXPECT_TRUE(listed) << package << " missing from Depends: " << depends;
    }
    // Wine is for Windows clients only: suggested, never required.
    EXPECT_EQ(depends.find("wine"), std::string::npos) << depends;
    EXPECT_EQ(Field("Suggests"), "wine");
}

TEST_F(DebPackage, HoldsTheInstallBelowUsr) {
    CRunResult listing = RunProgram({ORVIX_DPKG_DEB, "--contents", Package()});
    ASSERT_EQ(listing.m_nCode, 0) << listing.m_strErr;
    // "-rwxr-xr-x root/root 1080040 2024-01-01 12:00 ./usr/bin/orvix"
    std::vector<std::string> files;
    std::string starterMode, owner;
    std::istringstream lines(listing.m_strOut);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string mode, user, size, date, time, path;
        fields >> mode >> user >> size >> date >> time >> path;
        if (mode.empty() || mode[0] == 'd') continue;
        ASSERT_EQ(path.rfind("./usr/", 0), 0u) << line;
        // Drops the six characters of "./usr/", so "./usr/bin/orvix" gives "bin/orvix". The path
        // was read as one word, which leaves out the " -> target" of a link.
        files.push_back(path.substr(6));
        if (path == "./usr/bin/orvix") starterMode = mode, owner = user;
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, packaging_test::ExpectedInstalledFiles());
    EXPECT_EQ(starterMode, "-rwxr-xr-x");
    EXPECT_EQ(owner, "root/root");
}

}  // namespace
