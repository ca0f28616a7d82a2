/*
 * Writes a list of names and digests for the files on the command line. Each path is cut to its
 * base name, checked, hashed and added to the list, and the --out file is written only after all
 * of them have passed, so a refused name or an unreadable file leaves it untouched.
 */
#include <set>

#include "formats/MbcsText.h"
#include "formats/ServerPath.h"
#include "platform/os/FileSystem.h"
#include "tools/pack/CommandLine.h"
#include "tools/pack/Commands.h"
#include "tools/pack/ExitCode.h"
#include "tools/pack/LocalDigest.h"
#include "tools/pack/SourceTree.h"
#include "tools/pack/Usage.h"
#include "tools/pack/VersionListText.h"

namespace pack {

int RunLauncherList(const Args& args) {
    const std::string command = "launcher-list";
    CCommandLine line;
    if (!line.Parse(args, {"out"})) return UsageError(command, line.Error());
    if (line.HelpRequested()) return PrintHelp(command);
    auto out = line.Value("out");
    if (!out || out->empty()) return UsageError(command, "needs --out FILE");
    if (line.Positionals().empty()) return UsageError(command, "needs at least one FILE");

    CVersionListText list;
    std::set<std::string> seen;  // base names with letter case folded
    for (const std::string& path : line.Positionals()) {
        size_t slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") return Failure(path + ": not a file name");
        // Linux allows backslashes and line breaks in file names, so they can arrive here from the
        // command line.
        if (name.find_first_of("\\\r\n") != std::string::npos || !IsSafeServerPath(name))
            return Failure(path + ": a launcher cannot take the name '" + name + "'");
        if (1 + name.size() > CSourceTree::kMaxPathLine)
            return Failure(path + ": the name is longer than a launcher reads");
        // Only base names go into the list, so a/Run.exe and b/RUN.EXE clash although they are
        // different files.
        if (!seen.insert(MbsUpper(name)).second)
            return Failure(path + ": a file named '" + name + "' is listed already");
        std::string digest, error;
        if (!DigestLocalFile(path, digest, error)) return Failure(error);
        list.Add(name, digest);
    }
    if (!os::WriteFileAtomic(*out, list.Text())) return Failure(*out + ": cannot be written");
    return kExitSuccess;
}

}  // namespace pack
