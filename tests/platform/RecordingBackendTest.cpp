/*
 * Checks the backend that records GUI traffic instead of showing it. While a CRecordingBackend
 * lives, the free gui functions report to it, and posts, sends, message boxes and progress window
 * calls land in one ordered list that the tests read back. Backends nest by scope, the innermost
 * receiving the calls. The application title is global state, so whoever sets it clears it again.
 */
#include "platform/gui/RecordingBackend.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Kind = gui::RecordedEvent::Kind;

// The caption is the application's: whatever it set, nothing before that.
class RecordingBackendTest : public ::testing::Test {
protected:
    void SetUp() override { gui::SetAppTitle("Test Application"); }
    void TearDown() override { gui::SetAppTitle(""); }
};

// Does without the fixture, whose SetUp would already have set a title.
TEST(MessageTitleTest, NoCaptionUntilTheApplicationSetsOne) {
    gui::CRecordingBackend rec;
    gui::AfxMessageBox("before");
    gui::SetAppTitle("Set at start");
    gui::AfxMessageBox("after");
    gui::SetAppTitle("");
    const auto events = rec.Events();
    ASSERT_EQ(events.size(), 2u);
    // Each box keeps the caption in force when it was raised; the later title does not reach back.
    EXPECT_EQ(events[0].caption, "");
    EXPECT_EQ(events[1].caption, "Set at start");
}

TEST_F(RecordingBackendTest, RecordsPostsSendsAndBoxesInOrder) {
    gui::CRecordingBackend rec;
    gui::HWND progress = rec.NewWindow();
    gui::HWND main = rec.NewWindow();
    EXPECT_NE(progress, main);
    // Only sends are answered with 7, so the result checked in the worker must have come from this
    // observer. The box still returns IDOK.
    rec.SetObserver([](const gui::RecordedEvent& e) -> gui::LRESULT {
        return e.kind == Kind::Send ? 7 : 0;
    });

    std::thread worker([&] {
        EXPECT_TRUE(gui::PostMessage(progress, gui::WM_UPDATE_PROGRESS, 0, 20000));
        EXPECT_EQ(gui::AfxMessageBox("HTTP File Download Fail!"), gui::IDOK);
        EXPECT_EQ(gui::SendMessage(main, gui::WM_CLOSE, 0, 0), 7);
    });
    // Joining first makes the list complete before it is read.
    worker.join();

    auto events = rec.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Kind::Post);
    EXPECT_EQ(events[0].wnd, progress);
    // Pins the number behind WM_UPDATE_PROGRESS, so changing the constant fails here.
    EXPECT_EQ(events[0].msg, 0x464u);
    EXPECT_EQ(events[0].lParam, 20000);
    EXPECT_EQ(events[1].kind, Kind::Box);
    EXPECT_EQ(events[1].caption, "Test Application");
    EXPECT_EQ(events[2].kind, Kind::Send);
    EXPECT_EQ(events[2].msg, gui::WM_CLOSE);
    EXPECT_EQ(rec.Boxes(), std::vector<std::string>{"HTTP File Download Fail!"});
}

TEST_F(RecordingBackendTest, RestoresThePreviousBackend) {
    gui::CRecordingBackend outer;
    {
        gui::CRecordingBackend inner;
        gui::AfxMessageBox("inner");
    }
    // The inner backend is gone, so this box goes to the outer one, which must not have seen
    // "inner".
    gui::AfxMessageBox("outer");
    EXPECT_EQ(outer.Boxes(), std::vector<std::string>{"outer"});
}

}  // namespace

namespace {

TEST_F(RecordingBackendTest, ProgressWindowCallsShareTheSequence) {
    gui::CRecordingBackend rec;
    gui::CRecordingProgressWindow progress(rec);
    progress.SetStatusText("Checking...");
    // Posted between two direct calls, to show that messages and window calls are not kept in
    // separate lists.
    gui::PostMessage(progress.Handle(), gui::WM_UPDATE_PROGRESS, 1, 2);
    progress.SetPercent(0);
    progress.Close();
    auto events = rec.Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, Kind::Status);
    EXPECT_EQ(events[0].text, "Checking...");
    EXPECT_EQ(events[1].wnd, progress.Handle());
    EXPECT_EQ(events[2].kind, Kind::Percent);
    EXPECT_EQ(events[3].kind, Kind::Close);
}

}  // namespace
