// The queue across threads: order of posts and sends, a worker's send waiting for
// the UI thread, messages to dead windows, and the answers after the main loop.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/KernelFixture.h"
#include "tests/support/WaitUntil.h"

using namespace gui;
using namespace kernel_test;
using namespace std::chrono_literals;

namespace {

constexpr UINT kMsgPost = WM_USER + 1;
constexpr UINT kMsgSend = WM_USER + 2;

using QueueTest = KernelTest;

// A worker posts a storm, then sends: the send is handled after every earlier post,
// in order; a post made from a handler meanwhile goes behind them.
TEST_F(QueueTest, PostStormThenSendArrivesInOrder) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(0, 0, 200, 100)));
    std::vector<int> seen;
    wnd.hook = [&](UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (msg == kMsgPost) {
            seen.push_back(static_cast<int>(wp));
            if (wp == 0) wnd.PostMessage(kMsgPost, 100000);  // from the UI thread, mid-storm
        }
        if (msg == kMsgSend) {
            seen.push_back(-1);
            return 42;
        }
        return std::nullopt;
    };
    constexpr int kPosts = 5000;
    std::atomic<LRESULT> sendResult{0};
    std::atomic<bool> sent{false};
    const HWND h = wnd.m_hWnd;
    std::thread worker([&] {
        for (int i = 0; i < kPosts; ++i) ASSERT_TRUE(gui::PostMessage(h, kMsgPost, i, 0));
        sendResult = gui::SendMessage(h, kMsgSend, 0, 0);
        sent = true;
    });
    const bool done = m_backend.PumpUntil([&] { return sent.load(); }, 10s);
    if (!done) m_kernel.MainLoopEnded();  // frees the worker so the test can fail cleanly
    worker.join();
    ASSERT_TRUE(done);
    m_backend.PumpAll();

    EXPECT_EQ(sendResult.load(), 42);
    ASSERT_EQ(seen.size(), static_cast<size_t>(kPosts + 2));
    auto send = std::find(seen.begin(), seen.end(), -1);
    auto late = std::find(seen.begin(), seen.end(), 100000);
    std::vector<int> posts;
    for (int v : seen)
        if (v >= 0 && v < kPosts) posts.push_back(v);
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(posts[i], i) << "post " << i << " out of order";
    // Everything the worker posted came before its send.
    EXPECT_EQ(std::count_if(seen.begin(), send, [](int v) { return v >= 0 && v < kPosts; }), kPosts);
    EXPECT_NE(late, seen.end());
}

// The worker's send returns only once the UI thread has handled it, with its result.
TEST_F(QueueTest, SendFromWorkerBlocksUntilHandled) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(0, 0, 200, 100)));
    bool handled = false;
    wnd.hook = [&](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != kMsgSend) return std::nullopt;
        handled = true;
        return 7;
    };
    std::atomic<bool> returned{false};
    std::atomic<LRESULT> result{0};
    const HWND h = wnd.m_hWnd;
    std::thread worker([&] {
        result = gui::SendMessage(h, kMsgSend, 0, 0);
        returned = true;
    });
    // Without the UI thread pumping, the send is queued and the worker waits.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return m_kernel.HasPendingWork(); }, 10s, "the queued send"));
    EXPECT_FALSE(returned.load());
    EXPECT_FALSE(handled);
    const bool done = m_backend.PumpUntil([&] { return returned.load(); }, 10s);
    if (!done) m_kernel.MainLoopEnded();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(handled);
    EXPECT_EQ(result.load(), 7);
}

// A message for a window that died before its turn is dropped; a send to it returns 0.
TEST_F(QueueTest, MessagesToADeadWindowAreDropped) {
    auto wnd = std::make_unique<CProbe>();
    ASSERT_TRUE(wnd->CreateTop(MakeRect(0, 0, 200, 100)));
    const HWND h = wnd->m_hWnd;
    gui::PostMessage(h, kMsgPost, 1, 0);
    wnd->DestroyWindow();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(CWnd::FromHandle(h), nullptr);
    wnd.reset();  // the object is gone too: the queued message must not reach it
    m_backend.PumpAll();
    EXPECT_EQ(gui::SendMessage(h, kMsgSend, 0, 0), 0);
    CWnd dead;
    dead.m_hWnd = h;
    EXPECT_FALSE(dead.ShowWindow(SW_SHOW));
    EXPECT_EQ(dead.SetTimer(1, 10), 0u);
    dead.m_hWnd = nullptr;
}

// From the end of the main loop on, a pending and a later send answer 0 at once and
// a worker's box answers OK without being shown.
TEST_F(QueueTest, AnswersAfterTheMainLoopEnded) {
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(0, 0, 200, 100)));
    wnd.hook = [](UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == kMsgSend) return 5;
        return std::nullopt;
    };
    const HWND h = wnd.m_hWnd;
    // Each worker must return without the UI thread's help; one that does not is freed
    // by pumping after the deadline, so the test fails instead of hanging in its join.
    const auto answeredAlone = [this](const std::atomic<bool>& returned, const char* what) {
        if (testing_support::WaitUntil([&] { return returned.load(); }, 5s, what)) return;
        m_backend.PumpUntil([&] { return returned.load(); }, 5s);
    };
    std::atomic<LRESULT> pending{-1};
    std::atomic<bool> firstReturned{false};
    std::thread first([&] {
        pending = gui::SendMessage(h, kMsgSend, 0, 0);
        firstReturned = true;
    });
    ASSERT_TRUE(testing_support::WaitUntil([&] { return m_kernel.HasPendingWork(); }, 10s, "the queued send"));
    m_kernel.MainLoopEnded();
    answeredAlone(firstReturned, "the pending send's answer");
    first.join();
    EXPECT_EQ(pending.load(), 0);

    std::atomic<LRESULT> later{-1};
    std::atomic<int> box{-1};
    std::atomic<bool> secondReturned{false};
    std::thread second([&] {
        later = gui::SendMessage(h, kMsgSend, 0, 0);
        box = gui::AfxMessageBox("late");
        secondReturned = true;
    });
    answeredAlone(secondReturned, "the later send's and box's answers");
    second.join();
    EXPECT_EQ(later.load(), 0);
    EXPECT_EQ(box.load(), IDOK);
    EXPECT_EQ(gui::AfxMessageBox("on the UI thread"), IDOK);
    EXPECT_TRUE(m_backend.Boxes().empty());
    EXPECT_EQ(wnd.Count(kMsgSend), 0u);
}

// A box asked for by a worker is shown on the UI thread without a loop while the
// worker waits; its answer is the worker's result.
TEST_F(QueueTest, WorkerBoxWaitsForItsAnswer) {
    gui::SetAppTitle("Title");
    m_backend.HoldBoxes(true);
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = gui::AfxMessageBox("from the worker"); });
    ASSERT_TRUE(m_backend.PumpUntil([&] { return m_backend.OpenBoxes() == 1; }, 10s));
    EXPECT_EQ(answer.load(), -1);
    const auto boxes = m_backend.Boxes();
    EXPECT_EQ(boxes[0].text, "from the worker");
    EXPECT_EQ(boxes[0].caption, "Title");
    EXPECT_FALSE(boxes[0].modal);
    m_backend.AnswerBox(IDCANCEL);
    worker.join();
    EXPECT_EQ(answer.load(), IDCANCEL);
    gui::SetAppTitle("");
}

}  // namespace
