// orvix-job: the launcher's start-up and Start without windows, for the demo, for
// checks of a release and for fault and kill harnesses. Prints one line per event, in
// order, and exits 0 when the game client was started. A text that holds line breaks
// (a box with an error description, a name from the server) keeps to its line: "\n"
// and "\r" stand for them, and "\\" for a backslash.
//
//   orvix-job GAME_DIR [--publisher URL] [--region N] [--no-pauses]
//
// --no-pauses drops the pause that only keeps a progress window in step (the comparison's),
// for measurements of the job's own cost.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "config/ConfigKeys.h"
#include "config/FixedNames.h"
#include "config/ServerList.h"
#include "formats/Pauses.h"
#include "net/FtpDownloader.h"
#include "patch/Globals.h"
#include "patch/UpdateManager.h"
#include "platform/gui/Messages.h"
#include "platform/os/FileSystem.h"
#include "platform/os/ModulePath.h"
#include "platform/os/Process.h"
#include "tools/job/EventWriter.h"

namespace {

std::mutex g_outMutex;
std::condition_variable g_ended;
bool g_closed = false;
std::atomic<bool> g_launched{false};

// The text on one line: line breaks written as "\n" and "\r", so that what a server
// names can never make a line of its own, such as a launch that did not happen.
std::string OneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\\')
            line += "\\\\";
        else
            line += c;
    }
    return line;
}

// Set for the whole of main; events come from the job's thread and from main's.
job::CEventWriter* g_pWriter = nullptr;

void Print(const std::string& event, const std::string& text = "") {
    g_pWriter->WriteLine(event + OneLine(text));
}

// Messages: progress and boxes are printed, WM_CLOSE ends the run.
class CPrintingBackend final : public gui::IMessageBackend {
public:
    bool Post(gui::HWND, gui::UINT msg, gui::WPARAM w, gui::LPARAM l) override {
        if (msg == gui::WM_UPDATE_PROGRESS)
            Print("progress: " + std::to_string(w) + " " + std::to_string(l));
        return true;
    }
    gui::LRESULT Send(gui::HWND, gui::UINT msg, gui::WPARAM, gui::LPARAM) override {
        if (msg == gui::WM_CLOSE) {
            Print("close");
            std::lock_guard lock(g_outMutex);
            g_closed = true;
            g_ended.notify_all();
        }
        return 0;
    }
    int MessageBox(const std::string& text, const std::string&, gui::UINT) override {
        Print("box: ", text);
        return gui::IDOK;
    }
};

class CPrintingProgress final : public gui::IProgressWindow {
public:
    void SetStatusText(const std::string& text) override { Print("status: ", text); }
    void SetPercent(int) override {}
    // A job that stops closes the dialog: the run is over then too.
    void Close() override {
        std::lock_guard lock(g_outMutex);
        m_closed = true;
        g_ended.notify_all();
    }
    gui::HWND Handle() const override { return reinterpret_cast<gui::HWND>(0x10); }
    bool m_closed = false;
};

int Usage() {
    std::fprintf(stderr, "usage: orvix-job GAME_DIR [--publisher URL] [--region N] [--no-pauses]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    // Destroyed last, on every way out: it writes what is left.
    job::CEventWriter writer(STDOUT_FILENO);
    g_pWriter = &writer;
    std::string game = argv[1];
    std::string publisher;
    int region = -1;
    bool noPauses = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--publisher") && i + 1 < argc)
            publisher = argv[++i];
        else if (!std::strcmp(argv[i], "--region") && i + 1 < argc)
            region = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-pauses"))
            noPauses = true;
        else
            return Usage();
    }
    if (game.empty()) return Usage();
    if (game.back() != '/') game += '/';
    if (chdir(game.c_str()) != 0) {
        std::perror(game.c_str());
        return 1;
    }
    os::SetModuleFolderForTest(game);
    if (noPauses) {
        SetComparePause(0);
    }

    gui::SetAppTitle(cfg::kAppTitle);
    CPrintingBackend backend;
    gui::SetMessageBackend(&backend);
    gui::SetMainWindow(reinterpret_cast<gui::HWND>(0x20));
    os::SetProcessStartObserver([](pid_t, const std::string& program,
                                   const std::vector<std::string>& a, const std::string&) {
        std::string line = program;
        for (size_t i = 1; i < a.size(); ++i) line += " " + a[i];
        Print("launch: ", line);
        g_launched = true;
    });

    int exitCode = 1;
    {
        CUpdateManager manager;
        if (!publisher.empty()) manager.SetPublisherUrl(publisher);
        CPrintingProgress progress;

        // Start-up without the drawing.
        const int serverId = cfg::Read(cfg::kServerId);
        cfg::CServerList list;
        if (!manager.RefreshServerList() ||
            !list.LoadServerList([](const std::string& s) { return static_cast<int>(s.size()); })) {
            Print("start-up: no server list");
            return 1;
        }
        cfg::Write(cfg::kServerId, serverId);
        list.InitialSelection(serverId);

        // Start.
        if (os::FindProcess(cfg::kGameClient) == 0) {
            backend.MessageBox("\"Skyvault.exe\" is already running.", "", gui::MB_OK);
            return 1;
        }
        const int r = region >= 0 ? region : list.ChosenRegion();
        const ServerInfo* server = list.Server(r);
        if (!server) {
            Print("start: no region " + std::to_string(r));
            return 1;
        }
        cfg::Write(cfg::kServerId, r);
        manager.SetLaunchServer(server->ftpUrl, server->ftpId, server->ftpPassword,
                                server->serverIp, server->serverPort, server->httpUrl,
                                server->serverIpEx, server->name);
        progress.SetPercent(0);
        manager.StartUpdate(false, &progress);

        {
            std::unique_lock lock(g_outMutex);
            g_ended.wait(lock, [&] { return g_closed || progress.m_closed; });
        }
        manager.ShutDown();
        exitCode = g_launched ? 0 : 1;
    }
    gui::SetMessageBackend(nullptr);
    return exitCode;
}
