#pragma once
// A game folder for engine tests: a temporary folder that is the launcher's folder and
// the working folder for the test, with a stand-in game client that records its
// argument and working folder, a recording message backend and progress window, and
// the launches the engine made.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/RecordingBackend.h"
#include "tests/support/TempDir.h"

class CGameFolderTest : public ::testing::Test {
protected:
    CGameFolderTest();
    ~CGameFolderTest() override;

    // The argument the stand-in client wrote to "client.txt", waiting up to 5 s (a
    // client started but silent fails the test); "" when none was started.
    std::string WaitForClientArgument(int timeoutMs = 5000);
    // The working folder the client ran in.
    std::string ClientFolder();

    testing_support::CTempDir m_game;
    gui::CRecordingBackend m_rec;
    gui::CRecordingProgressWindow m_progress{m_rec};
    gui::HWND m_mainWnd;
    std::vector<std::string> m_launches;  // program, then its arguments

private:
    std::string m_oldCwd;
    std::vector<pid_t> m_children;  // started clients, reaped at the end
};
