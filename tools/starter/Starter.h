#pragma once
// The `orvix` starter of a system-wide install: makes the player's game folder, puts
// the launcher and the skin library into it when they are missing, and replaces itself
// with the launcher found there, run in that folder with the starter's arguments.

#include <string>
#include <vector>

namespace starter {

// The files the starter carries over, under the names the launcher list uses.
inline constexpr const char* kCarriedFiles[] = {"Orvix.exe", "Interface.dll"};
inline constexpr const char* kLauncherName = "Orvix.exe";

struct CStartPlan {
    std::string m_strGameFolder;       // ends with "/"
    std::string m_strHome;             // $HOME, "" when unset: below it the path is checked
    std::string m_strInstalledFolder;  // where the package put the files; ends with "/"
    std::vector<std::string> m_args;   // passed on to the launcher after its own path
};

// Prepares the game folder and execs its launcher. Returns only on failure, with a
// message for the player in `error`, giving the exit code: 2 when the game folder or a
// file in it is not safe to run the launcher from, 1 for any other failure.
int StartLauncher(const CStartPlan& plan, std::string& error);

// The whole starter: the plan from the environment and the starter's own place, then
// StartLauncher. Returns the exit code of a failed start (the message is on stderr).
int RunStarter(int argc, char** argv);

}  // namespace starter
