#include <sys/stat.h>

#include <cstdio>
#include <vector>

#include "formats/FileManager.h"
#include "formats/Pauses.h"
#include "tools/pack/CatalogueJson.h"
#include "tools/pack/CommandLine.h"
#include "tools/pack/Commands.h"
#include "tools/pack/ConsoleMessages.h"
#include "tools/pack/ExitCode.h"
#include "tools/pack/Inspect.h"
#include "tools/pack/ProgressBar.h"
#include "tools/pack/ReleaseFiles.h"
#include "tools/pack/Usage.h"

namespace pack {
namespace {

constexpr const char* kCheckingPrefix = "Checking ";

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int RunCompare(const Args& args) {
    const std::string command = "compare";
    CCommandLine line;
    if (!line.Parse(args, {})) return UsageError(command, line.Error());
    if (line.HelpRequested()) return PrintHelp(command);
    if (line.Positionals().size() != 3)
        return UsageError(command, "needs GAME_DIR, COMPRESS_FIX and VERSIONCHECK_VCK");

    std::string game = FolderArg(line.Positionals()[0]);
    const std::string& cataloguePath = line.Positionals()[1];
    const std::string& listPath = line.Positionals()[2];
    if (!IsFolder(game)) return Failure(line.Positionals()[0] + ": not a folder");

    CFileManager server;
    std::string error;
    if (!LoadReleaseCatalogue(cataloguePath, server, error)) return Failure(error);
    // A launcher takes a missing list for one that names nothing; here it is a mistake
    // in the command line.
    std::string listBytes;
    if (!ReadLocalFile(listPath, listBytes, error)) return Failure(error);

    // The comparison reports each entry by its status text before it hashes the file:
    // the bytes of the files before it are what is done.
    std::vector<uint64_t> bytesBefore;
    uint64_t total = 0;
    for (const auto& entry : server.Items()) {
        bytesBefore.push_back(total);
        if (!entry->m_bDirectory && entry->m_wPartIndex == 0) total += entry->m_dwFileSize;
    }
    CProgressBar bar("compare");
    bar.SetTotal(total);
    CConsoleMessages console(&bar);
    size_t checked = 0;
    console.OnStatus([&](const std::string& text) {
        if (text.rfind(kCheckingPrefix, 0) != 0) return;
        if (checked < bytesBefore.size()) bar.Update(bytesBefore[checked]);
        ++checked;
    });

    SetComparePause(0);  // the pause is for a window; there is none
    CFileManager needed;
    int result = needed.Compare(game, &server, &console, listPath, /*leaveAttributes=*/true);
    bar.Finish();
    if (!result) return Failure("the comparison could not be completed");

    std::string text = DumpJson(NeededToJson(needed));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kExitSuccess;
}

}  // namespace pack
