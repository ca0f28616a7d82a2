#pragma once
// The tests' Wine for one scope: their prefix (made once per run by the fixture
// wine_prefix), headless and quiet, with no runner or settings of the player's, and
// nothing written into the player's home or menus. At the end every process of the
// prefix is ended.

#include <sys/wait.h>

#include <string>

#include "platform/os/Process.h"
#include "tests/support/ScopedEnv.h"

namespace testing_support {

// Ends every Wine process of the tests' prefix and waits for that.
inline void EndWineProcesses() {
    pid_t pid = 0;
    if (os::StartProcess("/usr/bin/wineserver", {"wineserver", "-k"}, "/", &pid,
                         {"WINEPREFIX=" ORVIX_WINE_PREFIX}))
        waitpid(pid, nullptr, 0);
}

class CWineEnv {
public:
    // `settingsFolder`: $XDG_CONFIG_HOME, a folder without the player's settings.
    explicit CWineEnv(const std::string& settingsFolder) {
        m_env.Set("WINEPREFIX", ORVIX_WINE_PREFIX);
        m_env.Set("WINEDEBUG", "-all");
        m_env.Set("WINEDLLOVERRIDES", "winemenubuilder.exe=d");
        m_env.Set("HOME", ORVIX_WINE_HOME);
        m_env.Set("DISPLAY", std::nullopt);
        m_env.Set("WAYLAND_DISPLAY", std::nullopt);
        m_env.Set("WINE", std::nullopt);
        m_env.Set("XDG_CONFIG_HOME", settingsFolder);
    }
    ~CWineEnv() { EndWineProcesses(); }
    CScopedEnv& Env() { return m_env; }

private:
    CScopedEnv m_env;
};

}  // namespace testing_support
