// How long a player waits for the launcher: from starting "Orvix.exe" in a game folder
// to its main window mapped and painted on the X server (Xvfb with openbox), with the
// publisher on loopback, beside the server list refresh alone (the downloads the
// start-up makes before it can show the regions), measured in the same run.
//
// "Painted" is read off the X server: the window is in the window manager's client list,
// viewable, and its Start button shows a picture (a window not yet drawn shows one
// colour all over; the button's look depends on the background chosen at start-up).
// Runs in a network namespace of its own (root), as the end-to-end tests do.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "patch/UpdateManager.h"
#include "platform/gui/RecordingBackend.h"
#include "platform/os/ModulePath.h"
#include "tests/net/PeerProcess.h"
#include "tests/patch/PrivateNetwork.h"
#include "tests/patch/Publisher.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"

// Last: Xlib's macros (Status, None, Bool) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const bool g_inPrivateNetwork = EnterPrivateNetwork();

// The Start button in the main window's client area.
constexpr int kStartX = 572, kStartY = 289, kStartW = 150, kStartH = 46;
constexpr size_t kDrawnColours = 16;

struct CDisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The launcher's main window as the window manager lists it, once it is viewable.
Window FindViewableMainWindow(Display* dpy) {
    const Atom list = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), list, 0, 1024, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success)
        return 0;
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(dpy, windows[i], &name) && name) {
            XWindowAttributes a;
            if (std::strcmp(name, "Skyvault Launcher") == 0 && XGetWindowAttributes(dpy, windows[i], &a) &&
                a.map_state == IsViewable)
                found = windows[i];
            XFree(name);
        }
    }
    if (data) XFree(data);
    return found;
}

// Whether the X server shows a drawn Start button in the window: its picture has many
// colours, a window not yet drawn one.
bool StartButtonDrawn(Display* dpy, Window window) {
    XImage* image = XGetImage(dpy, window, kStartX, kStartY, kStartW, kStartH, AllPlanes, ZPixmap);
    if (!image) return false;
    std::set<unsigned long> colours;
    for (int y = 0; y < kStartH && colours.size() < kDrawnColours; ++y)
        for (int x = 0; x < kStartW; ++x) colours.insert(XGetPixel(image, x, y));
    XDestroyImage(image);
    return colours.size() >= kDrawnColours;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }  // a window that went away meanwhile

// The X server, the publisher and a game folder with the launcher, made once.
class CStage {
public:
    static CStage& Get() {
        static CStage stage;
        return stage;
    }
    bool Ready(std::string& why) const {
        why = m_error;
        return m_error.empty();
    }

    // Starts the launcher; the time until its main window is painted, or nothing.
    std::optional<double> TimeOneStart() {
        testing_support::CPeerProcess launcher;
        const Clock::time_point start = Clock::now();
        if (!launcher.Start({m_game / "Orvix.exe"}, m_game / "stderr.log")) return std::nullopt;
        std::optional<double> seconds;
        const Clock::time_point limit = start + std::chrono::seconds(20);
        while (!seconds && Clock::now() < limit && launcher.IsRunning()) {
            const Window w = FindViewableMainWindow(m_dpy.get());
            if (w && StartButtonDrawn(m_dpy.get(), w))
                seconds = std::chrono::duration<double>(Clock::now() - start).count();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        launcher.Kill();
        // The next start must not find this one's window.
        while (FindViewableMainWindow(m_dpy.get()) && Clock::now() < limit + std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return seconds;
    }

    const std::string& Game() const { return m_game.Path(); }
    const std::string& Web() const { return m_refresh.Path(); }

private:
    CStage() {
        if (!g_inPrivateNetwork) {
            m_error = "needs a network namespace of its own (run as root)";
            return;
        }
        if (!m_display.Start(1024, 768, &m_error)) return;
        m_dpy.reset(XOpenDisplay(m_display.Name().c_str()));
        if (!m_dpy) {
            m_error = "cannot open " + m_display.Name();
            return;
        }
        XSetErrorHandler(IgnoreXErrors);
        m_publisher = std::make_unique<testing_support::CPublisher>(8080);
        if (!m_publisher->IsUp()) {
            m_error = "the publisher's servers did not start";
            return;
        }
        // A player's list, with a notice page as publishers have one.
        const std::string list =
            "[common]\r\nRegionNum=2\r\nVer=1.0\r\nFtpPath=patch\r\nHttpPath=/sv\r\nNOTICE=" + m_publisher->Url() +
            "/notice.html\r\n[Region1]\r\nName=East\r\nFTPURL=127.0.0.1\r\nServerIP=127.0.0.1\r\n"
            "ServerPort=7000\r\nHTTPURL=" +
            m_publisher->Url() + "\r\n[Region2]\r\nName=West\r\nFTPURL=127.0.0.1\r\nServerIP=127.0.0.1\r\n"
                                 "ServerPort=7001\r\nHTTPURL=" +
            m_publisher->Url() + "\r\n";
        testing_support::WriteText(m_publisher->m_web / "skyvault_full/Config.ini", list);
        testing_support::WriteText(m_publisher->m_web / "sv/Config.ini", list);
        testing_support::WriteText(m_publisher->m_web / "notice.html",
                                   "<html><body><h1>Season three</h1><p>New maps are out.</p></body></html>");
        testing_support::MakeReadable(m_publisher->m_web.Path());
        for (const char* name : {"Orvix.exe", "Interface.dll"})
            fs::copy_file(fs::path(ORVIX_LAUNCHER_DIR) / name, m_game / name);
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        ::chmod(m_runtime.Path().c_str(), 0700);
        // The first start fetches both lists and leaves Config.ini as a player has it.
        if (!TimeOneStart()) {
            m_error = "the launcher showed no main window: " + testing_support::ReadText(m_game / "stderr.log");
            return;
        }
        fs::copy_file(m_game / "Config.ini", m_refresh / "Config.ini");
    }

    testing_support::CVirtualDisplay m_display;
    std::unique_ptr<Display, CDisplayCloser> m_dpy;
    std::unique_ptr<testing_support::CPublisher> m_publisher;
    testing_support::CTempDir m_game;
    testing_support::CTempDir m_refresh;
    testing_support::CTempDir m_runtime;
    std::string m_error;
};

// A player's start with Config.ini in place: the region's list is fetched, then the
// window shows.
void BM_StartToPaintedMainWindow(benchmark::State& state) {
    CStage& stage = CStage::Get();
    std::string why;
    if (!stage.Ready(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        const std::optional<double> seconds = stage.TimeOneStart();
        if (!seconds) {
            state.SkipWithError("no painted main window within 20 s");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_StartToPaintedMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The same start's downloads alone: the engine's refresh of the server list from the
// same publisher, in a folder with the same Config.ini.
void BM_ServerListRefreshAlone(benchmark::State& state) {
    CStage& stage = CStage::Get();
    std::string why;
    if (!stage.Ready(why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    gui::CRecordingBackend boxes;
    const std::string old = fs::current_path();
    os::SetModuleFolderForTest(stage.Web());
    if (::chdir(stage.Web().c_str()) != 0) {
        state.SkipWithError("cannot enter the refresh folder");
        return;
    }
    for (auto _ : state) {
        CUpdateManager manager;
        if (manager.RefreshServerList() != 1) {
            state.SkipWithError("the refresh failed");
            break;
        }
    }
    if (::chdir(old.c_str()) != 0) state.SkipWithError("cannot go back");
}
BENCHMARK(BM_ServerListRefreshAlone)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
BENCHMARK_MAIN();
