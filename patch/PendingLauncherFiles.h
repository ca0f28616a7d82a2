#pragma once
// Installing the launcher files that the self-update left beside the running ones
// ("Orvix.exe_", "Interface.dll_"). Runs at start-up, before the skin library is
// loaded. A new file is installed only when its MD5 digest equals the one that the
// launcher list in the fix folder gives for it (letter case aside); one that does not
// verify, or has no listed digest, is deleted and the installed file kept. The running
// executable keeps a second name, "TempOrvix.tmp" in the working folder (the next
// job's start deletes it), and the new one takes its name in one rename: the installed
// names never go missing, whenever the start is cut short.

#include <string>

struct PendingInstallResult {
    bool launcherReplaced = false;  // the caller re-executes the new launcher once
    bool skinReplaced = false;
};

// `moduleDir` is the launcher's folder with its trailing "/"; `fixDir` the fix folder.
PendingInstallResult InstallPendingLauncherFiles(const std::string& moduleDir,
                                                 const std::string& fixDir);

// Replaces the running process with `moduleDir` + "Orvix.exe" started with `argv` (the
// new launcher, once it is installed). Returns only when that fails.
bool ReExecuteLauncher(const std::string& moduleDir, char* const argv[]);
