// The server list refresh against a real web server: which list ends up as Config.ini,
// the Update mark it carries, and what each failure shows and leaves behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "config/ConfigKeys.h"
#include "patch/UpdateManager.h"
#include "tests/net/TestServers.h"
#include "tests/patch/GameFolder.h"

using testing_support::CTempDir;
using testing_support::ReadText;
using testing_support::WriteText;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCannotDownload = "Can Not Download the server list!";

class RefreshTest : public CGameFolderTest {
protected:
    RefreshTest() {
        fs::create_directories(m_web / "skyvault_full");
        fs::create_directories(m_web / "region");
        fs::permissions(m_web.Path(), fs::perms(0755));
        m_http = std::make_unique<testing_support::CHttpServer>(m_web.Path());
    }

    // A server list whose regions all point at the test server.
    std::string List(const std::string& ver, const std::string& source, int regions = 1) const {
        std::string text = "[common]\r\nRegionNum=" + std::to_string(regions) +
                           "\r\nHttpPath=/region\r\nSource=" + source + "\r\n";
        if (!ver.empty()) text += "Ver=" + ver + "\r\n";
        for (int i = 1; i <= regions; ++i)
            text += "[Region" + std::to_string(i) + "]\r\nHTTPURL=" + m_http->Url("") + "\r\n";
        return text;
    }
    void ServeDefault(const std::string& text) { Serve("skyvault_full/Config.ini", text); }
    void ServeRegion(const std::string& text) { Serve("region/Config.ini", text); }
    void Serve(const std::string& path, const std::string& text) {
        WriteText(m_web / path, text);
        fs::permissions(m_web / path, fs::perms(0644));
    }

    int Refresh() {
        m_manager = std::make_unique<CUpdateManager>();
        m_manager->SetPublisherUrl(m_http->Url(""));
        return m_manager->RefreshServerList();
    }
    std::string Config() const { return ReadText(m_game / "Config.ini"); }
    std::string Source() const { return cfg::Read({cfg::kCommon, "Source", "", 260}); }

    CTempDir m_web;
    std::unique_ptr<testing_support::CHttpServer> m_http;
    std::unique_ptr<CUpdateManager> m_manager;
};

TEST_F(RefreshTest, FirstStartFetchesTheDefaultListThenTheRegions) {
    ASSERT_TRUE(m_http->IsUp());
    ServeDefault(List("1.0", "default"));
    ServeRegion(List("1.0", "region"));
    EXPECT_EQ(Refresh(), 1);
    EXPECT_EQ(Source(), "region");
    EXPECT_EQ(cfg::Read(cfg::kUpdate), 0);
    EXPECT_FALSE(fs::exists(m_game / "Config_temp.ini"));
    EXPECT_FALSE(m_manager->m_bUpToDate);
    EXPECT_TRUE(m_rec.Boxes().empty());
}

TEST_F(RefreshTest, LeftoverTempListReplacesAnUnusableConfigWithoutDownload) {
    ASSERT_TRUE(m_http->IsUp());
    // No default list on the server: a phase-A download would fail with a box.
    WriteText(m_game / "Config.ini", "[common]\r\nNOTICE=x\r\n");
    WriteText(m_game / "Config_temp.ini", List("1.0", "leftover"));
    ServeRegion(List("1.0", "region"));
    EXPECT_EQ(Refresh(), 1);
    EXPECT_EQ(Source(), "region");
    EXPECT_TRUE(m_rec.Boxes().empty());

    // With a usable Config.ini a leftover temp list is deleted instead.
    WriteText(m_game / "Config_temp.ini", List("9.9", "stale"));
    EXPECT_EQ(Refresh(), 1);
    EXPECT_EQ(Source(), "region");
    EXPECT_TRUE(m_rec.Boxes().empty());
}

TEST_F(RefreshTest, UpdateMarkIsKeptOnlyForTheSameCompletedVersion) {
    ASSERT_TRUE(m_http->IsUp());
    const struct {
        const char* name;
        std::string oldVer;
        int oldUpdate;
        bool clientPresent;
        std::string newVer;
        bool upToDate;
    } rows[] = {
        {"same version, completed, client present", "1.0.7", 1, true, "1.0.7", true},
        {"client missing", "1.0.7", 1, false, "1.0.7", false},
        {"last job did not complete", "1.0.7", 0, true, "1.0.7", false},
        {"no old version", "", 1, true, "", false},
        {"versions differ in letter case", "v1.0", 1, true, "V1.0", false},
        {"new version", "1.0.7", 1, true, "1.0.8", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string old = List(row.oldVer, "old") + "[common]\r\nUpdate=" +
                          std::to_string(row.oldUpdate) + "\r\n";
        WriteText(m_game / "Config.ini", old);
        if (!row.clientPresent) fs::rename(m_game / "Skyvault.exe", m_game / "client.bak");
        ServeRegion(List(row.newVer, "region"));
        EXPECT_EQ(Refresh(), 1);
        EXPECT_EQ(m_manager->m_bUpToDate.load(), row.upToDate);
        EXPECT_EQ(cfg::Read(cfg::kUpdate), row.upToDate ? 1 : 0);
        EXPECT_STREQ(m_manager->m_szOldVer, row.oldVer.c_str());
        EXPECT_STREQ(m_manager->m_szNewVer, row.newVer.c_str());
        EXPECT_EQ(m_manager->m_nUpdateMark, row.oldUpdate);
        if (!row.clientPresent) fs::rename(m_game / "client.bak", m_game / "Skyvault.exe");
    }
}

TEST_F(RefreshTest, OneRegionIsAlwaysTheOneUsed) {
    ASSERT_TRUE(m_http->IsUp());
    WriteText(m_game / "Config.ini", List("1.0", "old"));
    ServeRegion(List("1.0", "region"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Refresh(), 1) << i;
}

// A RegionNum beyond any real list picks among the first kMaxRegionSections sections;
// here those all exist, so every refresh reaches a region's server. (Unbounded, nearly
// every pick names a section that is not there.)
TEST_F(RefreshTest, HugeRegionCountPicksAmongTheBoundedSections) {
    ASSERT_TRUE(m_http->IsUp());
    std::string list = List("1.0", "region", cfg::kMaxRegionSections);
    const std::string count = "RegionNum=" + std::to_string(cfg::kMaxRegionSections);
    list.replace(list.find(count), count.size(), "RegionNum=2147483647");
    WriteText(m_game / "Config.ini", list);
    ServeRegion(list);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Refresh(), 1) << i;
        EXPECT_EQ(Source(), "region");
    }
    EXPECT_TRUE(m_rec.Boxes().empty());
}

// Every refresh that ends without a list tells the player why, once, and leaves the
// list it had.
TEST_F(RefreshTest, FailuresShowTheirMessageAndLeaveTheirFiles) {
    ASSERT_TRUE(m_http->IsUp());
    auto notAList = [&](const std::string& path) {
        return std::vector<std::string>{"The server list from " + m_http->Url(path) +
                                        " could not be read."};
    };
    // The default list cannot be opened: no Config.ini.
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>{kCannotDownload});
    EXPECT_FALSE(fs::exists(m_game / "Config.ini"));

    // The default list names no region: it is not kept.
    m_rec.Clear();
    ServeDefault("[common]\r\nSource=default\r\n");
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(m_rec.Boxes(), notAList("/skyvault_full/Config.ini"));
    EXPECT_FALSE(fs::exists(m_game / "Config.ini"));

    // The region list cannot be opened: the box, and Config.ini as phase A left it.
    m_rec.Clear();
    ServeDefault(List("1.0", "default"));
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>{kCannotDownload});
    EXPECT_EQ(Source(), "default");

    // The region list is no server list (an error page): Config.ini kept, the body gone.
    m_rec.Clear();
    ServeRegion("<html><body>Service unavailable</body></html>");
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(m_rec.Boxes(), notAList("/region/Config.ini"));
    EXPECT_EQ(Source(), "default");
    EXPECT_FALSE(fs::exists(m_game / "Config_temp.ini"));

    // The region list cannot be saved (a folder is in the way): Config.ini kept.
    m_rec.Clear();
    ServeRegion(List("1.0", "region"));
    fs::create_directory(m_game / "Config_temp.ini");
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>{kCannotDownload});
    EXPECT_EQ(Source(), "default");
    fs::remove(m_game / "Config_temp.ini");

    // A list left by an earlier run that names no region.
    m_rec.Clear();
    fs::remove(m_game / "Config.ini");
    WriteText(m_game / "Config_temp.ini", "[common]\r\nSource=left\r\n");
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>{"Config.ini holds no server list."});

    // The default list cannot be saved.
    m_rec.Clear();
    fs::remove(m_game / "Config.ini");
    fs::create_directories(m_game / "Config.ini/in-the-way");
    EXPECT_EQ(Refresh(), 0);
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>{kCannotDownload});
}

}  // namespace
