#pragma once
// The application object of the launcher: the single-instance hand-over, the install
// of launcher files a self-update left, the skin library, the window kernel on GTK,
// the main window run modally, and the orderly end (the job stopped and joined while
// the kernel still answers it, then the windows, the skin and the kernel).

#include <string>
#include <vector>

#include "platform/gui/MessageIds.h"
#include "ui/SkinHost.h"
#include "ui/SkinLibrary.h"

class CLauncherApp {
public:
    CLauncherApp() = default;
    ~CLauncherApp() = default;
    CLauncherApp(const CLauncherApp&) = delete;
    CLauncherApp& operator=(const CLauncherApp&) = delete;

    // The program: InitInstance, then ExitInstance. Returns the exit status.
    int Run(int argc, char** argv);

    // FALSE in every case: the program ends when it returns.
    gui::BOOL InitInstance();
    int ExitInstance();

    // Why the start ended early, for the player ("" when it did not).
    const std::string& StartError() const { return m_startError; }

private:
    bool LoadSkin(bool freshlyInstalled);
    // A box for the player from a launcher that has no window of its own (on stderr
    // when no display can be had).
    void ShowAlone(const std::string& text);

    std::vector<std::string> m_args;
    char** m_argv = nullptr;
    bool m_bRepair = false;
    std::string m_startError;
    ui::CSkinHost m_host;  // outlives the library's brush
    ui::CSkinLibrary m_skin;
};

extern CLauncherApp theApp;

// 0 when a process named "Skyvault.exe" runs, 1 when none does, -1 when no process
// list can be taken.
int CheckGameProcess();
