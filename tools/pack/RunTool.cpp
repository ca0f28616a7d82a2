/*
 * Picks a command by the first argument, hands it the remaining ones and returns its result as the
 * exit code. Requests for help are answered here, before any command runs. A name that matches
 * nothing ends as a usage error.
 */
#include <cstdio>

#include "tools/pack/Commands.h"
#include "tools/pack/ExitCode.h"
#include "tools/pack/Usage.h"

namespace pack {

// Callers append names directly to the result. "out" becomes "out/", while an empty path becomes
// "./", since a bare "/" would mean the root folder.
std::string FolderArg(std::string path) {
    if (path.empty()) return "./";
    if (path.back() != '/') path.push_back('/');
    return path;
}

namespace {

int UnknownCommand(const std::string& command) {
    // Appended rather than concatenated: g++ 12 warns falsely on "..." + string here.
    std::string message = "unknown command '";
    message.append(command).append("'");
    return UsageError("", message);
}

}  // namespace

int RunTool(const Args& args) {
    if (args.empty()) {
        std::fputs(HelpText(""), stderr);
        return kExitUsage;
    }
    const std::string& command = args[0];
    Args rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help") return PrintHelp("");
    if (command == "help") {
        if (rest.empty()) return PrintHelp("");
        // A null help text marks a name that is no command; it must not reach PrintHelp.
        if (!HelpText(rest[0])) return UnknownCommand(rest[0]);
        return PrintHelp(rest[0]);
    }
    if (command == "build") return RunBuild(rest);
    if (command == "launcher-list") return RunLauncherList(rest);
    if (command == "inspect") return RunInspect(rest);
    if (command == "compare") return RunCompare(rest);
    if (command == "unpack") return RunUnpack(rest);
    if (command == "digest") return RunDigest(rest);
    if (command == "keygen") return RunKeygen(rest);
    if (command == "sign") return RunSign(rest);
    if (command == "verify") return RunVerify(rest);
    return UnknownCommand(command);
}

}  // namespace pack
