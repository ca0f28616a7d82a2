#include "patch/GameClientStart.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "config/ConfigKeys.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Profile.h"
#include "platform/os/WindowsProgram.h"

namespace {

constexpr const char* kDefaultRunner = "wine";
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty() && home.front() == '/') return home;
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path (others are to be
// ignored), else `fallback` below the home folder. "" without a home.
std::string BaseFolder(const char* variable, const char* fallback) {
    std::string folder = Env(variable);
    if (!folder.empty() && folder.front() == '/') return folder;
    const std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallback;
}

// Makes every missing folder of `path`, each readable by the player alone.
bool MakePrivateFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A runner the player named: a path is taken as it is, a bare name is looked for on
// the PATH. One that does not start fails as any client start does.
std::string ChosenRunner(const std::string& choice, const std::string& searchPath) {
    if (choice.find('/') != std::string::npos) return choice;
    const std::string found = os::FindOnPath(choice, searchPath);
    return found.empty() ? choice : found;
}

}  // namespace

std::string PlayerSettingsPath() {
    const std::string config = BaseFolder("XDG_CONFIG_HOME", ".config");
    return config.empty() ? std::string() : config + "/orvix/orvix.ini";
}

SClientStart PlanClientStart(const std::string& folder, const std::string& clientName,
                             const std::string& address) {
    SClientStart start;
    std::string client = folder;
    if (!client.empty() && client.back() != '/') client += '/';
    client += clientName;
    // Looked for as the start finds it: a name in another letter case counts too.
    if (!os::IsWindowsProgram(os::FsPath(client))) {
        start.program = client;
        start.argv = {client, address};
        return start;
    }

    start.kind = SClientStart::EKind::Windows;
    std::string searchPath = Env("PATH");
    if (searchPath.empty()) searchPath = kDefaultSearchPath;
    std::string runner;
    if (const std::string wine = Env("WINE"); !wine.empty()) {
        runner = ChosenRunner(wine, searchPath);
    } else if (const std::string settings = PlayerSettingsPath(); !settings.empty()) {
        const std::string chosen =
            os::GetPrivateProfileString("Launcher", "Runner", "", cfg::kValueSize, settings);
        if (!chosen.empty()) runner = ChosenRunner(chosen, searchPath);
    }
    if (runner.empty()) runner = os::FindOnPath(kDefaultRunner, searchPath);
    if (runner.empty()) {
        start.kind = SClientStart::EKind::NoRunner;
        return start;
    }

    // Wine falls back to ~/.wine, a prefix of the player's other programs: the client
    // gets one of the launcher's own unless the player names another.
    std::string prefix = Env("WINEPREFIX");
    if (prefix.empty()) {
        const std::string data = BaseFolder("XDG_DATA_HOME", ".local/share");
        if (data.empty() || !MakePrivateFolders(data + "/orvix")) return start;  // starts nothing
        prefix = data + "/orvix/prefix";
    }
    start.program = runner;
    start.argv = {runner, clientName, address};
    start.env = {"WINEPREFIX=" + prefix};
    return start;
}
