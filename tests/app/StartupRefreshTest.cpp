// The start-up refresh on its own thread behind the connecting window, on a headless
// kernel: the window comes only after half a second, shows its text, comes back after
// Enter, goes (uncounted) with the refresh; the refresh's boxes reach the player while
// it runs; Escape stops it and silences what it would still say.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/StartupRefresh.h"
#include "patch/UpdateManager.h"
#include "platform/gui/Messages.h"
#include "tests/ui/FrameFixture.h"

using namespace gui;
using namespace std::chrono_literals;

namespace {

class StartupRefreshTest : public frame_test::FrameTest {
protected:
    // A refresh that runs until released (or stopped), then shows `box` unless empty.
    std::function<int()> Refresh(const std::string& box, int result) {
        return [this, box, result] {
            while (!m_release && !m_manager.m_bAbort) std::this_thread::sleep_for(1ms);
            if (!box.empty()) AfxMessageBox(box);
            return result;
        };
    }
    void Release() { m_release = true; }

    CUpdateManager m_manager;
    std::atomic<bool> m_release{false};
};

TEST_F(StartupRefreshTest, WindowComesAfterHalfASecondAndGoesWithTheRefresh) {
    struct Row {
        const char* name;
        uint64_t runsMs;  // virtual time before the refresh ends
        bool shown;
    };
    const Row rows[] = {{"quick refresh", 499, false}, {"slow refresh", 500, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_release = false;
        m_brush.statuses.clear();
        CStartupRefresh refresh(Kernel(), m_manager);
        bool shownDuring = false, shownAfterEnter = false;
        Backend().OnIdle([&] { Backend().SkipClock(row.runsMs); });
        Backend().OnIdle([&] {
            shownDuring = refresh.ShownWindow() && refresh.ShownWindow()->IsWindowVisible();
            if (shownDuring) Backend().Key(refresh.ShownWindow()->m_hWnd, VK_RETURN);
        });
        Backend().OnIdle([&] {
            shownAfterEnter = refresh.ShownWindow() != nullptr;
            Release();
        });
        EXPECT_EQ(refresh.Run(Refresh("the refresh's box", 7)), 7);
        EXPECT_EQ(shownDuring, row.shown);
        EXPECT_EQ(shownAfterEnter, row.shown) << "Enter hides it only until the next round";
        EXPECT_EQ(refresh.ShownWindow(), nullptr);
        EXPECT_EQ(g_nShownSkinDialogs, 0) << "the main window would stay disabled";
        const auto boxes = Backend().Boxes();
        ASSERT_EQ(boxes.size(), 1u + (&row - rows));
        EXPECT_EQ(boxes.back().text, "the refresh's box");
        EXPECT_EQ(std::count(m_brush.statuses.begin(), m_brush.statuses.end(),
                             std::string(CStartupRefresh::kStatus)) > 0,
                  row.shown);
        EXPECT_FALSE(Backend().Stalled());
    }
}

TEST_F(StartupRefreshTest, EscapeStopsTheRefreshAndSilencesItsFailures) {
    CStartupRefresh refresh(Kernel(), m_manager);
    Backend().OnIdle([&] { Backend().SkipClock(600); });
    Backend().OnIdle([&] {
        ASSERT_NE(refresh.ShownWindow(), nullptr);
        Backend().Key(refresh.ShownWindow()->m_hWnd, VK_ESCAPE);
    });
    EXPECT_EQ(refresh.Run(Refresh("Can Not Download the server list!", 0)),
              CStartupRefresh::kCancelled);
    EXPECT_TRUE(m_manager.m_bAbort.load());
    EXPECT_TRUE(Backend().Boxes().empty());
    EXPECT_EQ(refresh.ShownWindow(), nullptr);
    EXPECT_EQ(g_nShownSkinDialogs, 0);
    EXPECT_FALSE(Backend().Stalled());
}

}  // namespace
