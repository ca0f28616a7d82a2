// Install completion and the game launch.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "config/ConfigKeys.h"
#include "config/FixedNames.h"
#include "formats/DeferredClose.h"
#include "patch/GameClientStart.h"
#include "patch/PatchLocations.h"
#include "patch/UpdateManager.h"
#include "platform/gui/Messages.h"
#include "platform/os/FileSystem.h"
#include "platform/os/HostLookup.h"
#include "platform/os/Process.h"
#include "platform/os/ScopedFd.h"
#include "platform/os/ShellFileOp.h"

namespace {

constexpr uint16_t kSilentDeleteFlags =
    FOF_MULTIDESTFILES | FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;  // 0x215

namespace fs = std::filesystem;

bool FolderExists(const std::string& folder) {
    std::error_code ec;
    return fs::is_directory(os::FsPath(folder), ec);
}

// Unlinks the regular files directly in `folder`, each held open across its unlink so
// that its blocks are freed by a thread of their own: the names go at once, and the
// game starts without waiting for the frees. An update's packages are hundreds of MiB,
// and on a disk that discards freed blocks as they are freed each MiB costs about a
// millisecond. The process waits for the frees as it ends. What is not unlinked here
// (folders, links, anything that fails) is left to the folder's deletion.
void UnlinkFilesFreeingLater(const std::string& folder) {
    CDeferredClose closer(256);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // Opened without following links: only what is itself a regular file is taken.
        const std::string path = it->path().string();
        os::CScopedFd held(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!held.IsOpen() || ::fstat(held.Get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) != 0) continue;
        closer.Add(std::move(held), static_cast<uint64_t>(st.st_blocks) * 512);
    }
}

// The game client's address comes from the server list and is passed on its command
// line: only a host name or an IP address (never something that reads as an option)
// and a port number are passed.
bool IsGameServerAddress(const std::string& host, const std::string& port) {
    if (host.empty() || host.front() == '-' || host.size() > 255) return false;
    for (char c : host) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' ||
                             c == '[' || c == ']';
        if (!allowed) return false;
    }
    if (port.empty() || port.size() > 5 || port.front() == '0') return false;
    unsigned number = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number >= 1 && number <= 65535;
}

}  // namespace

void CUpdateManager::FinishInstall(bool launch) {
    if (launch) {
        if (!(m_bUpToDate && m_bLaunchOnly)) {
            if (FolderExists(g_strTempDir)) {
                UnlinkFilesFreeingLater(os::FsPath(g_strTempDir));
                std::string folder = g_strTempDir;
                if (!folder.empty() && folder.back() == '/') folder.pop_back();
                CShellFileOp remove(m_pProgressWnd ? m_pProgressWnd->Handle() : nullptr, FO_DELETE,
                                    folder, folder, kSilentDeleteFlags, "Delete temporary files");
            }
            if (m_pProgressWnd)
                m_pProgressWnd->SetStatusText(m_bNothingToUpdate ? "No Update files"
                                                                 : "Install Completed");
            cfg::Write(cfg::kUpdate, 1);
        } else if (!g_strTempDir.empty()) {
            // A launch of a current installation fetched nothing: the temp folder that
            // start-up made is removed as a completed update removes it. Only an empty
            // one: whatever lies in it is not this run's to judge.
            std::string folder = os::FsPath(g_strTempDir);
            if (!folder.empty() && folder.back() == '/') folder.pop_back();
            (void)::rmdir(folder.c_str());
        }

        if (!g_strModuleDir.empty()) (void)!chdir(os::FsPath(g_strModuleDir).c_str());

        // An address that does not resolve is replaced, for good, by an alternative;
        // with none to choose from it is passed on as it is. An empty address is no
        // name that failed to resolve: it is passed on empty.
        if (!g_strServerIp.empty() && !os::ResolveHost(g_strServerIp) && !g_ServerIpEx.empty())
            g_strServerIp = g_ServerIpEx[static_cast<size_t>(std::rand()) % g_ServerIpEx.size()];

        if (m_pProgressWnd) m_pProgressWnd->Close();

        // A region without a usable address starts nothing, and the launcher stays for
        // the player to choose another.
        if (!IsGameServerAddress(g_strServerIp, g_strServerPort)) {
            const std::string region =
                m_strRegionName.empty() ? "The region" : "The region \"" + m_strRegionName + "\"";
            gui::AfxMessageBox(region + " has no valid game server address in the server list.");
            return;
        }

        const std::string address = g_strServerIp + ":" + g_strServerPort;
        const SClientStart start = PlanClientStart(g_strModuleDir, cfg::kGameClient, address);
        if (start.kind == SClientStart::EKind::NoRunner)
            gui::AfxMessageBox(
                "Skyvault.exe is a Windows program, and Wine is needed to start it: "
                "install the package \"wine\".");
        else if (start.program.empty() ||
                 !os::StartProcess(start.program, start.argv, g_strModuleDir, nullptr, start.env))
            gui::AfxMessageBox("Can't execute Skyvault.exe");
    }

    if (m_pProgressWnd) m_pProgressWnd->Close();
    gui::SendMessage(gui::AfxGetMainWnd(), gui::WM_CLOSE, 0, 0);
}
