#include <cstdio>
#include <string>
#include <vector>

#include "formats/CheckThreads.h"
#include "platform/os/OrderedPool.h"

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

struct CDigestResult {
    bool ok = false;
    std::string digest, error;
};

}  // namespace

int RunDigest(const Args& args) {
    const std::string command = "digest";
    CCommandLine line;
    if (!line.Parse(args, {})) return UsageError(command, line.Error());
    if (line.HelpRequested()) return PrintHelp(command);
    if (line.Positionals().empty()) return UsageError(command, "needs at least one FILE");

    // The files are hashed on the comparison's threads, ahead of the one printed;
    // lines and errors still come out in the order the files were named.
    const std::vector<std::string>& paths = line.Positionals();
    os::COrderedPool<CDigestResult> digests(
        paths.size(), CheckThreadCount(), [&](size_t job, const std::atomic<bool>&) {
            CDigestResult result;
            result.ok = DigestLocalFile(paths[job], result.digest, result.error);
            return result;
        });
    int code = kExitSuccess;
    for (const std::string& path : paths) {
        CDigestResult result = digests.Take();
        if (!result.ok) {
            std::fflush(stdout);
            code = Failure(result.error);
            continue;
        }
        std::string text = DigestLine(result.digest, path);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return code;
}

}  // namespace pack
