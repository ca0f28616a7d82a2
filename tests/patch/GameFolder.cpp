/*
 * Prepares and takes down the game folder that engine tests run in. The constructor points
 * process-wide state at it (working folder, module folder, main window, process start observer),
 * and the destructor resets these, so two fixtures must not be alive at once in a process. The
 * game client is a shell script that reports through client.txt, while the observer notes each
 * launch in m_launches.
 */
#include "tests/patch/GameFolder.h"

#include <dirent.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/gui/Messages.h"
#include "platform/os/ModulePath.h"
#include "platform/os/Process.h"
#include "tests/support/WaitUntil.h"

namespace {

// Clients that a headless runner started outlive it; the test process takes them over
// (it is their subreaper) and reaps them here once they have ended, so that they do
// not pile up as zombies over the tests.
void ReapOrphanedClients() {
    DIR* proc = opendir("/proc");
    if (!proc) return;
    while (dirent* e = readdir(proc)) {
        // atol gives 0 for names that are not numbers, such as "self", and these are skipped.
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0) continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string stat;
        std::getline(in, stat);
        // The last ")" is sought because a program name may contain one itself. In "42
        // (Skyvault.exe) Z 7" the state Z and parent 7 are read from behind it.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        const std::string comm = stat.substr(stat.find('(') + 1, close - stat.find('(') - 1);
        char state = 0;
        long ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
        // Only a zombie is waited for, so waitpid returns at once and a client still running does
        // not hold up the teardown.
        if (comm == "Skyvault.exe" && state == 'Z' && ppid == getpid()) waitpid(pid, nullptr, 0);
    }
    closedir(proc);
}

}  // namespace

CGameFolderTest::CGameFolderTest() {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    m_oldCwd = std::filesystem::current_path();
    os::SetModuleFolderForTest(m_game.Path());
    EXPECT_EQ(chdir(m_game.Path().c_str()), 0);
    m_mainWnd = m_rec.NewWindow();
    gui::SetMainWindow(m_mainWnd);
    const std::string client = m_game / "Skyvault.exe";
    // The script writes client.tmp and then renames it, so a reader that finds client.txt finds
    // both lines complete.
    testing_support::WriteText(client,
                               "#!/bin/sh\n{ printf '%s\\n' \"$1\"; pwd; } > client.tmp && "
                               "mv client.tmp client.txt\n");
    chmod(client.c_str(), 0755);
    os::SetProcessStartObserver([this](pid_t pid, const std::string& program,
                                       const std::vector<std::string>& argv, const std::string&) {
        m_children.push_back(pid);
        m_launches.push_back(program);
        // argv[0] is left out, as the program is already in the list.
        m_launches.insert(m_launches.end(), argv.begin() + 1, argv.end());
    });
}

CGameFolderTest::~CGameFolderTest() {
    // The observer captures this, so it is removed before the members it fills are destroyed.
    os::SetProcessStartObserver({});
    for (pid_t pid : m_children) waitpid(pid, nullptr, 0);
    ReapOrphanedClients();
    gui::SetMainWindow(nullptr);
    os::SetModuleFolderForTest("");
    (void)!chdir(m_oldCwd.c_str());
}

std::string CGameFolderTest::WaitForClientArgument(int timeoutMs) {
    const std::string record = m_game / "client.txt";
    if (m_launches.empty()) return {};
    std::string arg;
    testing_support::WaitUntil(
        [&] {
            // Opened anew at each try, because the file does not exist until the client has
            // renamed it.
            std::ifstream in(record);
            return static_cast<bool>(std::getline(in, arg));
        },
        std::chrono::milliseconds(timeoutMs), "the started game client to write client.txt");
    return arg;
}

std::string CGameFolderTest::ClientFolder() {
    std::ifstream in(m_game / "client.txt");
    std::string arg, folder;
    std::getline(in, arg);
    std::getline(in, folder);
    return folder;
}
