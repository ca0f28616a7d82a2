#pragma once
// How the game client is started. A native client is executed itself. A Windows client
// is given to Wine: the runner is $WINE, else `Runner` of section [Launcher] in the
// player's own settings file ($XDG_CONFIG_HOME/orvix/orvix.ini), else "wine" on the
// PATH; it runs in the prefix $WINEPREFIX, else $XDG_DATA_HOME/orvix/prefix.
//
// The runner is never read from Config.ini: that file is the server list, replaced by
// every download from the publisher's web servers, and a runner named there would let
// those servers choose the program the launcher executes.

#include <string>
#include <vector>

struct SClientStart {
    enum class EKind {
        Native,    // the client itself
        Windows,   // the client through a runner
        NoRunner,  // a Windows client, and no Wine to run it
    };
    EKind kind = EKind::Native;
    std::string program;            // what is executed ("" when nothing can be)
    std::vector<std::string> argv;  // argv[0] included
    std::vector<std::string> env;   // "NAME=value" set in the child's environment
};

// The start of the client `clientName` in `folder` (the game folder, with or without
// its trailing "/"), given the command line `address`. For a Windows client the
// prefix's parent folders are made (0700) when missing; Wine makes the prefix itself.
SClientStart PlanClientStart(const std::string& folder, const std::string& clientName,
                             const std::string& address);

// The player's own settings file, which no download writes.
std::string PlayerSettingsPath();
