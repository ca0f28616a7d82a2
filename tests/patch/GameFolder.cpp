#include "tests/patch/GameFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/gui/Messages.h"
#include "platform/os/ModulePath.h"
#include "platform/os/Process.h"

CGameFolderTest::CGameFolderTest() {
    m_oldCwd = std::filesystem::current_path();
    os::SetModuleFolderForTest(m_game.Path());
    EXPECT_EQ(chdir(m_game.Path().c_str()), 0);
    m_mainWnd = m_rec.NewWindow();
    gui::SetMainWindow(m_mainWnd);
    const std::string client = m_game / "Skyvault.exe";
    testing_support::WriteText(client,
                               "#!/bin/sh\n{ printf '%s\\n' \"$1\"; pwd; } > client.tmp && "
                               "mv client.tmp client.txt\n");
    chmod(client.c_str(), 0755);
    os::SetProcessStartObserver([this](const std::string& program,
                                       const std::vector<std::string>& argv, const std::string&) {
        m_launches.push_back(program);
        m_launches.insert(m_launches.end(), argv.begin() + 1, argv.end());
    });
}

CGameFolderTest::~CGameFolderTest() {
    os::SetProcessStartObserver({});
    gui::SetMainWindow(nullptr);
    os::SetModuleFolderForTest("");
    (void)!chdir(m_oldCwd.c_str());
}

std::string CGameFolderTest::WaitForClientArgument(int timeoutMs) {
    const std::string record = m_game / "client.txt";
    if (m_launches.empty()) return {};
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        std::ifstream in(record);
        std::string arg;
        if (std::getline(in, arg)) return arg;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

std::string CGameFolderTest::ClientFolder() {
    std::ifstream in(m_game / "client.txt");
    std::string arg, folder;
    std::getline(in, arg);
    std::getline(in, folder);
    return folder;
}
