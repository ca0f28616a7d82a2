/*
 * Checks how the server list is loaded from Config.ini and how a region is then chosen. Loading
 * fills up to eight records; InitialSelection marks the stored region and scrolls to it. Two
 * sources compete for the choice, the mark and the clicked region, and UseMark tells which one
 * ChosenRegion follows. Marking a row switches to the mark, while a press or double click on a row
 * switches away from it.
 */
#include "config/ServerList.h"

#include <gtest/gtest.h>

#include "config/ConfigKeys.h"
#include "tests/support/TempDir.h"

using testing_support::CTempDir;
using testing_support::WriteText;

namespace {

// A server list of `regions` regions named R1, R2, ...
std::string ServerList(int regionNum, int regions) {
    // regionNum is what the header claims and `regions` is how many sections follow; they are
    // separate so that the two can differ.
    std::string text = "[common]\nNOTICE=http://news.example/\nRegionNum=" +
                       std::to_string(regionNum) + "\n";
    for (int i = 1; i <= regions; ++i)
        text += "[Region" + std::to_string(i) + "]\nName=R" + std::to_string(i) +
                "\nServerIP=10.0.0." + std::to_string(i) + "\nServerPort=700" +
                std::to_string(i) + "\n";
    return text;
}

// A simple text measure of 7 pixels per byte, so "R1" is 14 wide and the stored widths can be
// predicted.
int Width(const std::string& s) { return static_cast<int>(s.size()) * 7; }

// The middle of row r.
POINT Row(int r) { return {650, 167 + 20 * r + 9}; }

class ServerListTest : public ::testing::Test {
protected:
    bool Load(const std::string& text) {
        WriteText(m_dir / "Config.ini", text);
        return m_list.LoadServerList(Width, m_dir / "Config.ini");
    }
    CTempDir m_dir;
    cfg::CServerList m_list;
};

// Twelve regions are cut to eight, and every record's count holds the cut number, not the claimed
// one.
TEST_F(ServerListTest, LoadsAtMostEightRecords) {
    ASSERT_TRUE(Load(ServerList(12, 12)));
    EXPECT_EQ(m_list.RegionCount(), 8);
    for (int i = 0; i < 8; ++i) {
        const ServerInfo* s = m_list.Server(i);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->count, 8);
        EXPECT_EQ(s->index, i);
        EXPECT_STREQ(s->name, ("R" + std::to_string(i + 1)).c_str());
        EXPECT_EQ(s->nameWidth, Width(s->name));
        EXPECT_EQ(s->rcRow.left, 575);
        // Rows are 18 high and 20 apart, leaving a gap of 2: row 0 spans 167 to 185, row 1 starts
        // at 187. The rectangles follow the record's index and run on past the three rows on view.
        EXPECT_EQ(s->rcRow.top, 167 + 20 * i);
        EXPECT_EQ(s->rcRow.right, 725);
        EXPECT_EQ(s->rcRow.bottom, 185 + 20 * i);
        EXPECT_STREQ(s->isp, "\xCE\xB4\xD6\xAA");
    }
    EXPECT_EQ(m_list.Server(8), nullptr);
    EXPECT_STREQ(m_list.Notice(), "http://news.example/");
    // A successful load sets the clicked region to 0; before that it is -1, as the next test
    // shows.
    EXPECT_EQ(m_list.ClickedRegion(), 0);
}

TEST_F(ServerListTest, NoRegionsIsAFailedLoadThatChangesNothing) {
    for (const char* text : {"[common]\nNOTICE=x\n", "[common]\nRegionNum=0\n",
                             "[common]\nRegionNum=-2\n"}) {
        SCOPED_TRACE(text);
        // A new list each time, so the values checked are those it was constructed with.
        cfg::CServerList list;
        WriteText(m_dir / "Config.ini", text);
        EXPECT_FALSE(list.LoadServerList(Width, m_dir / "Config.ini"));
        EXPECT_EQ(list.RegionCount(), 0);
        EXPECT_EQ(list.ClickedRegion(), -1);
        EXPECT_EQ(list.Server(0), nullptr);
    }
}

TEST_F(ServerListTest, AlternativeAddressesFollowTheirCount) {
    ASSERT_TRUE(Load("[common]\nRegionNum=2\n"
                     "[Region1]\nServerIP_EX_NUM=3\nServerIP_EX1=a.example\n"
                     "[Region2]\nServerIP_EX_NUM=0\nServerIP_EX1=ignored\n"));
    // Missing addresses stay as empty strings, so entry n - 1 still belongs to key n. A count of 0
    // wins over an address that is present.
    EXPECT_EQ(m_list.Server(0)->serverIpEx, (std::vector<std::string>{"a.example", "", ""}));
    EXPECT_TRUE(m_list.Server(1)->serverIpEx.empty());
}

// A count beyond any real list is bounded: the load reads at most kMaxServerIpEx
// addresses, however many the list claims. (Unbounded, the last row runs for hours.)
TEST_F(ServerListTest, AlternativeAddressCountIsBounded) {
    const int cap = cfg::kMaxServerIpEx;
    for (const int claimed : {cap, cap + 1, 100000, 2147483647}) {
        SCOPED_TRACE(claimed);
        // Keys are placed at 1, at the cap and just past it, to show that the cap itself is still
        // read and the next one is not.
        ASSERT_TRUE(Load("[common]\nRegionNum=1\n[Region1]\nServerIP_EX_NUM=" +
                         std::to_string(claimed) + "\nServerIP_EX1=first\nServerIP_EX" +
                         std::to_string(cap) + "=last\nServerIP_EX" + std::to_string(cap + 1) +
                         "=beyond\n"));
        const std::vector<std::string>& addresses = m_list.Server(0)->serverIpEx;
        ASSERT_EQ(addresses.size(), static_cast<size_t>(cap));
        EXPECT_EQ(addresses.front(), "first");
        EXPECT_EQ(addresses.back(), "last");
        EXPECT_EQ(addresses[1], "");
    }
}

TEST_F(ServerListTest, InitialSelectionMarksAndScrollsTheStoredRegion) {
    // The top row is the stored region, held between 0 and regions - 3. With 5 regions the limit
    // is 2, so 4 gives 2 and 1 stays 1; with 2 regions the limit would be negative, so it is 0.
    const struct {
        int regions, serverId, marked, firstRegion;
    } cases[] = {
        {5, 4, 4, 2},   // the marked region lands in the third row
        {5, 1, 1, 1},   // in the top row when it can
        {2, 1, 1, 0},
        {5, -1, -1, 0},
        {5, 5, -1, 2},  // outside the list: nothing marked, but still scrolled
        {3, 2, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.regions) + " regions, SERVERID " + std::to_string(c.serverId));
        cfg::CServerList list;
        WriteText(m_dir / "Config.ini", ServerList(c.regions, c.regions));
        ASSERT_TRUE(list.LoadServerList(Width, m_dir / "Config.ini"));
        list.InitialSelection(c.serverId);
        for (int r = 0; r < c.regions; ++r) EXPECT_EQ(list.IsMarked(r), r == c.marked) << r;
        EXPECT_EQ(list.FirstRegion(), c.firstRegion);
        // Without a mark the choice falls back on the clicked region, which is 0 after loading.
        EXPECT_EQ(list.ChosenRegion(), c.marked < 0 ? 0 : c.marked);
    }
}

TEST_F(ServerListTest, UnmarkThenStartTakesThePressedRegion) {
    ASSERT_TRUE(Load(ServerList(5, 5)));
    // The top row becomes 2, since 5 - 3 is below 3. Row 1 further down is therefore region 3
    // again.
    m_list.InitialSelection(3);
    EXPECT_EQ(m_list.ChosenRegion(), 3);
    m_list.ClearMark();
    EXPECT_EQ(m_list.ChosenRegion(), 0);  // nothing pressed yet
    m_list.MarkRow(1);                    // region FirstRegion + 1
    EXPECT_EQ(m_list.ChosenRegion(), m_list.FirstRegion() + 1);
    EXPECT_TRUE(m_list.UseMark());
}

TEST_F(ServerListTest, ScrollingStopsAtTheLastFullView) {
    ASSERT_TRUE(Load(ServerList(8, 8)));
    m_list.InitialSelection(-1);
    // Ten steps are more than the five available: with 8 regions the last full view starts at 8 -
    // 3 = 5. The extra steps must change nothing, and likewise on the way back.
    for (int i = 0; i < 10; ++i) m_list.ScrollDown();
    EXPECT_EQ(m_list.FirstRegion(), 5);
    for (int i = 0; i < 10; ++i) m_list.ScrollUp();
    EXPECT_EQ(m_list.FirstRegion(), 0);
}

TEST_F(ServerListTest, PressAndDoubleClickStartWithTheRowsRegion) {
    ASSERT_TRUE(Load(ServerList(8, 8)));
    m_list.InitialSelection(6);  // marked region 6, top row shows 5
    EXPECT_EQ(m_list.FirstRegion(), 5);
    // Hits give region numbers, not rows: the top row shows 5, so row 2 is 5 + 2 = 7.
    EXPECT_EQ(m_list.HitTest(Row(0)), 5);
    EXPECT_EQ(m_list.HitTest(Row(2)), 7);
    // The rows start at x = 575, so 574 is the last pixel outside.
    EXPECT_EQ(m_list.HitTest({574, Row(0).y}), -1);
    EXPECT_EQ(m_list.HitTest(Row(3)), -1);  // only three rows are shown

    // A miss must leave the mark in force, or a click beside the list would change what Start
    // uses.
    EXPECT_FALSE(m_list.Press({100, 100}));  // outside the list
    EXPECT_TRUE(m_list.UseMark());
    EXPECT_TRUE(m_list.Press(Row(2)));
    EXPECT_EQ(m_list.ClickedRegion(), 7);
    EXPECT_FALSE(m_list.UseMark());
    EXPECT_EQ(m_list.ChosenRegion(), 7);  // the press wins over the mark

    // A second list, loaded from the file written above, has had no press yet.
    cfg::CServerList other;
    ASSERT_TRUE(other.LoadServerList(Width, m_dir / "Config.ini"));
    other.InitialSelection(2);
    EXPECT_FALSE(other.DoubleClick({10, 10}));
    // DoubleClick switches the mark off but does not store the row it hit. The region has to come
    // from an earlier Press, and here there was none.
    EXPECT_TRUE(other.DoubleClick(Row(1)));
    EXPECT_FALSE(other.UseMark());
    EXPECT_EQ(other.ChosenRegion(), 0);  // clicked region as loaded
}

}  // namespace
