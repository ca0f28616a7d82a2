#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "formats/FileManager.h"
#include "formats/ServerPath.h"
#include "platform/os/FileSystem.h"
#include "tools/pack/ChunkPipeline.h"
#include "tools/pack/CommandLine.h"
#include "tools/pack/Commands.h"
#include "tools/pack/ConsoleMessages.h"
#include "tools/pack/ExitCode.h"
#include "tools/pack/ProgressBar.h"
#include "tools/pack/ReleaseFiles.h"
#include "tools/pack/Usage.h"

namespace pack {
namespace {

// The extraction deletes a package that turns out damaged from its temp folder, so
// that a launcher fetches it again. The publisher's package folder must stay as it
// is: the extraction reads through a private folder of links to the packages, and a
// deletion there removes only a link.
class CLinkFolder {
public:
    CLinkFolder() = default;
    ~CLinkFolder() {
        std::error_code ec;
        if (!m_strPath.empty()) std::filesystem::remove_all(m_strPath, ec);
    }
    CLinkFolder(const CLinkFolder&) = delete;
    CLinkFolder& operator=(const CLinkFolder&) = delete;

    bool Create(std::string& error) {
        const char* tmp = getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvix-pack-XXXXXX";
        std::vector<char> buffer(templ.begin(), templ.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) {
            error = templ + ": " + std::strerror(errno);
            return false;
        }
        m_strPath = std::string(buffer.data()) + "/";
        return true;
    }

    // Links `name` (a package name from the catalogue) to that package in `folder`.
    // Names that would leave the folder are not linked: the extraction refuses them.
    bool Link(const std::string& folder, const std::string& name, std::string& error) {
        if (name.empty() || !IsSafeServerPath(name)) return true;
        std::string source = os::FsPath(folder + name);
        struct stat st;
        if (lstat(source.c_str(), &st) != 0) return true;  // reported as missing later
        std::error_code ec;
        std::filesystem::path target = std::filesystem::absolute(source, ec);
        std::filesystem::path link = m_strPath + os::ToLocalPath(name);
        if (!ec) std::filesystem::create_directories(link.parent_path(), ec);
        if (!ec) std::filesystem::create_symlink(target, link, ec);
        if (ec && ec != std::errc::file_exists) {
            error = link.string() + ": " + ec.message();
            return false;
        }
        return true;
    }

    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int RunUnpack(const Args& args) {
    const std::string command = "unpack";
    CCommandLine line;
    if (!line.Parse(args, {})) return UsageError(command, line.Error());
    if (line.HelpRequested()) return PrintHelp(command);
    if (line.Positionals().size() != 3)
        return UsageError(command, "needs COMPRESS_FIX, PACKAGE_DIR and GAME_DIR");

    const std::string& cataloguePath = line.Positionals()[0];
    std::string packages = FolderArg(line.Positionals()[1]);
    std::string game = FolderArg(line.Positionals()[2]);

    CFileManager catalogue;
    std::string error;
    if (!LoadReleaseCatalogue(cataloguePath, catalogue, error)) return Failure(error);
    if (!IsFolder(packages)) return Failure(line.Positionals()[1] + ": not a folder");
    std::error_code ec;
    std::filesystem::create_directories(game, ec);
    if (ec || !IsFolder(game)) return Failure(line.Positionals()[2] + ": not a folder");

    CLinkFolder links;
    if (!links.Create(error)) return Failure(error);
    std::set<std::string> linked;
    for (const auto& entry : catalogue.Items()) {
        if (entry->m_bDirectory || !linked.insert(entry->m_strPackage).second) continue;
        if (!links.Link(packages, entry->m_strPackage, error)) return Failure(error);
    }

    // Progress: the extraction posts (files begun, files in all) after every chunk;
    // the bytes of the files before the current one, plus a chunk's worth per post.
    std::vector<uint64_t> sizes;
    uint64_t total = 0;
    for (const auto& entry : catalogue.Items()) {
        if (entry->m_bDirectory || entry->m_wPartIndex != 0) continue;
        sizes.push_back(entry->m_dwFileSize);
        total += entry->m_dwFileSize;
    }
    CProgressBar bar("unpack");
    bar.SetTotal(total);
    CConsoleMessages console(&bar);
    gui::WPARAM currentFile = 0;
    uint64_t filesBefore = 0, inFile = 0;
    console.OnProgress([&](gui::WPARAM begun, gui::LPARAM) {
        if (begun != currentFile) {
            for (; currentFile < begun; ++currentFile)
                if (currentFile >= 1 && currentFile - 1 < sizes.size())
                    filesBefore += sizes[currentFile - 1];
            inFile = 0;
        }
        uint64_t size = begun >= 1 && begun - 1 < sizes.size() ? sizes[begun - 1] : 0;
        inFile = std::min<uint64_t>(inFile + CChunkPipeline::kChunkSize, size);
        bar.Update(filesBefore + inFile);
    });

    int result = catalogue.Extract(links.Path(), game, nullptr, &console);
    bar.Finish();
    if (!result) return Failure("the release could not be unpacked completely");
    return kExitSuccess;
}

}  // namespace pack
