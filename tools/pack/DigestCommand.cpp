#include <cstdio>

#include "tools/pack/CommandLine.h"
#include "tools/pack/Commands.h"
#include "tools/pack/ExitCode.h"
#include "tools/pack/LocalDigest.h"
#include "tools/pack/Usage.h"

namespace pack {
namespace {

// md5sum's line: a name with a backslash or a line break is escaped, and the line
// then starts with a backslash.
std::string DigestLine(const std::string& digest, const std::string& name) {
    std::string escaped;
    bool changed = false;
    for (char c : name) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else {
            escaped += c;
            continue;
        }
        changed = true;
    }
    return (changed ? "\\" : "") + digest + "  " + escaped + "\n";
}

}  // namespace

int RunDigest(const Args& args) {
    const std::string command = "digest";
    CCommandLine line;
    if (!line.Parse(args, {})) return UsageError(command, line.Error());
    if (line.HelpRequested()) return PrintHelp(command);
    if (line.Positionals().empty()) return UsageError(command, "needs at least one FILE");

    int code = kExitSuccess;
    for (const std::string& path : line.Positionals()) {
        std::string digest, error;
        if (!DigestLocalFile(path, digest, error)) {
            std::fflush(stdout);
            code = Failure(error);
            continue;
        }
        std::string text = DigestLine(digest, path);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return code;
}

}  // namespace pack
