/*
 * Checks the typed configuration keys against small Config.ini files: each key carries its own
 * default and length limit, and region keys are looked up in a section built from the region's
 * number. Each test writes its own file and passes its path to every call.
 */
#include "config/ConfigKeys.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;

namespace {

TEST(ConfigKeysTest, RegionKeysAndTheirDefaults) {
    CTempDir dir;
    const std::string path = dir / "Config.ini";
    // ServerIP_EX3 lies beyond the stated count of 2. Region2 has no count at all, which reads as
    // 0.
    WriteText(path,
              "[common]\nRegionNum=2\n"
              "[Region1]\nName=East\nServerIP_EX_NUM=2\nServerIP_EX1=10.0.0.1\n"
              "ServerIP_EX2=10.0.0.2\nServerIP_EX3=unused\n"
              "[Region2]\nName=West\nISP=Fibre\n");
    EXPECT_EQ(cfg::Read(cfg::kRegionNum, path), 2);
    // A missing SERVERID reads as -1, which no region has, since they count from 0.
    EXPECT_EQ(cfg::Read(cfg::kServerId, path), -1);
    EXPECT_EQ(cfg::ReadRegion(1, cfg::kName, path), "East");
    EXPECT_EQ(cfg::ReadRegion(1, cfg::kIsp, path), std::string("\xCE\xB4\xD6\xAA"));
    // The default is four raw bytes, not a converted text.
    EXPECT_EQ(cfg::ReadRegion(1, cfg::kIsp, path).size(), 4u);
    EXPECT_EQ(cfg::ReadRegion(2, cfg::kIsp, path), "Fibre");
    EXPECT_EQ(cfg::ReadRegion(1, cfg::kServerIpExNum, path), 2);
    EXPECT_EQ(cfg::ReadServerIpEx(1, 1, path), "10.0.0.1");
    EXPECT_EQ(cfg::ReadServerIpEx(1, 2, path), "10.0.0.2");
    EXPECT_EQ(cfg::ReadRegion(2, cfg::kServerIpExNum, path), 0);
    EXPECT_EQ(cfg::RegionSection(3), "Region3");
    EXPECT_EQ(cfg::ServerIpExKey(12), "ServerIP_EX12");
}

TEST(ConfigKeysTest, VersionIsCutToItsBuffer) {
    CTempDir dir;
    const std::string path = dir / "Config.ini";
    WriteText(path, "[common]\nVer=" + std::string(40, 'v') + "\nHttpPath=" +
                        std::string(300, 'h') + "\n");
    // One place of the buffer goes to the closing null: 40 characters are cut to 31, and 300 to
    // 259.
    EXPECT_EQ(cfg::Read(cfg::kVer, path), std::string(31, 'v'));
    EXPECT_EQ(cfg::Read(cfg::kHttpPath, path), std::string(259, 'h'));
}

TEST(ConfigKeysTest, MinusOneWrittenAndReadBack) {
    CTempDir dir;
    const std::string path = dir / "Config.ini";
    WriteText(path, "[common]\nRegionNum=1\n");
    // Writing back the default turns a missing key into an explicit -1, added at the end of its
    // section.
    ASSERT_TRUE(cfg::Write(cfg::kServerId, cfg::Read(cfg::kServerId, path), path));
    EXPECT_EQ(ReadText(path), "[common]\nRegionNum=1\nSERVERID=-1\n");
    EXPECT_EQ(cfg::Read(cfg::kServerId, path), -1);
    ASSERT_TRUE(cfg::Write(cfg::kServerId, 2, path));
    EXPECT_EQ(cfg::Read(cfg::kServerId, path), 2);
}

}  // namespace
