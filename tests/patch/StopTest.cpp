// A stopped job ends promptly: the HTTP stage makes no further request and shows no
// further box once the stop was asked for, so that the user interface thread's wait for
// the worker is short. Also the worker's life: a thread that cannot be created, and the
// program's explicit stop-and-join.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "patch/UpdateManager.h"
#include "tests/net/FaultPeer.h"
#include "tests/patch/GameFolder.h"
#include "tests/support/WaitUntil.h"

using testing_support::CFaultPeer;
using testing_support::CPeerConnection;
using testing_support::WaitUntil;
using testing_support::WriteText;
using Kind = gui::RecordedEvent::Kind;
using Clock = std::chrono::steady_clock;

namespace {

class StopTest : public CGameFolderTest {
protected:
    void StartJob(CUpdateManager& manager, int httpPort) {
        WriteText(m_game / "Config.ini", "[common]\r\nFtpPath=patch\r\nHttpPath=/sv\r\n");
        manager.SetLaunchServer("127.0.0.1", "player", "pw", "127.0.0.1", "7000",
                                "http://127.0.0.1:" + std::to_string(httpPort), {});
        m_rec.Clear();
        manager.StartUpdate(false, &m_progress);
    }

    // How long the user interface thread waits for the stopped worker.
    static std::chrono::milliseconds TimedWait(CUpdateManager& manager) {
        const auto start = Clock::now();
        manager.WaitForWorker();
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    size_t Count(Kind kind) const {
        size_t n = 0;
        for (const auto& e : m_rec.Events()) n += e.kind == kind;
        return n;
    }
};

// The server keeps the first request waiting far below any time limit; the stop ends
// the wait, and no retry or box follows.
TEST_F(StopTest, StopDuringAStalledRequestEndsTheJobAtOnce) {
    CFaultPeer server([](CPeerConnection& c) {
        std::string head;
        if (c.ReadRequestHead(head)) c.Peer().Note("request");
        c.Stall();
    });
    CUpdateManager manager;
    StartJob(manager, server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.Notes().size() == 1; },
                          std::chrono::seconds(10), "the first request"));
    manager.StopUpdate();

    EXPECT_LT(TimedWait(manager), std::chrono::seconds(2));
    EXPECT_EQ(server.Notes().size(), 1u);
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(Count(Kind::Box), 0u);
    EXPECT_TRUE(m_launches.empty());
}

// Every open fails and shows its box; a stop while the first box is up ends the tries:
// no further request, no further box (also not the file's final one).
TEST_F(StopTest, StopWhileAFailedOpenIsShownEndsTheTries) {
    CFaultPeer server([](CPeerConnection& c) {
        std::string head;
        if (!c.ReadRequestHead(head)) return;
        c.Peer().Note("request");
        c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    CUpdateManager manager;
    m_rec.SetObserver([&](const gui::RecordedEvent& e) -> gui::LRESULT {
        if (e.kind == Kind::Box) manager.StopUpdate();
        return 0;
    });
    StartJob(manager, server.Port());
    ASSERT_TRUE(WaitUntil([&] { return Count(Kind::Close) > 0; }, std::chrono::seconds(10),
                          "the stop to close the dialog"));

    EXPECT_LT(TimedWait(manager), std::chrono::seconds(2));
    m_rec.SetObserver({});
    EXPECT_EQ(m_rec.Boxes(), std::vector<std::string>{"Can Not Open HTTP file1"});
    EXPECT_EQ(server.Notes().size(), 1u);
    EXPECT_TRUE(m_launches.empty());
}

// The program's end stops the job itself and waits for it, wherever it is.
TEST_F(StopTest, ShutDownStopsAndJoinsARunningJob) {
    CFaultPeer server([](CPeerConnection& c) {
        std::string head;
        if (c.ReadRequestHead(head)) c.Peer().Note("request");
        c.Stall();
    });
    CUpdateManager manager;
    int pumped = 0;
    // The wait pumps while it waits: past its deadline it fails the test and stops the
    // job itself, so a shutdown that does not stop it ends instead of waiting for ever.
    constexpr std::chrono::milliseconds kDeadline{5000};
    Clock::time_point deadline = Clock::time_point::max();
    bool rescued = false;
    manager.SetWaitPump([&] {
        ++pumped;
        if (rescued || Clock::now() < deadline) return;
        rescued = true;
        ADD_FAILURE() << "timed out after " << kDeadline.count()
                      << " ms waiting for the shutdown to stop the job";
        manager.StopUpdate();
    });
    StartJob(manager, server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.Notes().size() == 1; },
                          std::chrono::seconds(10), "the first request"));

    const auto start = Clock::now();
    deadline = start + kDeadline;
    manager.ShutDown();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    EXPECT_GT(pumped, 0);  // the user interface went on answering while it waited
    EXPECT_EQ(Count(Kind::Box), 0u);
    EXPECT_EQ(manager.m_pThread.load(), nullptr);
    manager.ShutDown();  // a second call finds nothing to do
}

TEST_F(StopTest, ThreadThatCannotBeCreatedLeavesTheDialogAtZero) {
    CUpdateManager manager;
    bool asked = false;
    manager.SetThreadStarterForTest([&](std::function<void()>, std::thread&) {
        asked = true;
        return false;
    });
    StartJob(manager, testing_support::RefusedPort());

    EXPECT_TRUE(asked);
    EXPECT_EQ(manager.m_pThread.load(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past the job's first second
    std::vector<std::string> lines;
    for (const auto& e : m_rec.Events()) {
        if (e.kind == Kind::Status) lines.push_back("status: " + e.text);
        if (e.kind == Kind::Percent) lines.push_back("percent: " + std::to_string(e.wParam));
        if (e.kind == Kind::Close) lines.push_back("close");
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"status: ", "percent: 0"}));

    // The player's cancel then closes the dialog.
    manager.StopUpdate();
    EXPECT_EQ(Count(Kind::Close), 1u);
}

}  // namespace
