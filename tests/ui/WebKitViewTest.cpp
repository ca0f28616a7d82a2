// The notice page on real windows: a WebKitGTK view in a private X server with a window
// manager, loading pages from a real local web server. The first load and its
// same-origin redirect stay in the view and show at the control's place; links the
// player clicks go to the player's browser (here a recorder) and not into the view;
// permissions, files it cannot show and a self-signed certificate are refused; a dead
// web process is taken off the control and leaves the window's loop running. The web
// process runs in WebKit's sandbox, and hostile pages that try to get out of the view
// report by beacon what they reached.
#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/Kernel.h"
#include "platform/gui/gtk/GtkBackend.h"
#include "platform/os/Trace.h"
#include "tests/net/TestServers.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/KernelPump.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"
#include "ui/WebBrowser.h"
#include "ui/gtk/SandboxDisplay.h"
#include "ui/gtk/UriLauncher.h"
#include "ui/gtk/WebKitView.h"

using namespace gui;
using testing_support::CHttpServer;
using testing_support::CPeerProcess;
using testing_support::CTempDir;
using testing_support::CVirtualDisplay;

namespace {

constexpr UINT kNoticeId = 1026;
constexpr UINT WM_PROBE = WM_USER + 7;
const RECT kMain = MakeRect(100, 100, 600, 500);  // no caption: client = window
const RECT kNotice = MakeRect(20, 24, 500, 440);

// CGI pages, since the test server serves plain files as downloads: a green page with
// two red link boxes at its top left (one to another page, one to a new window), and
// an address that redirects to it.
const char kPage[] =
    "printf 'Content-Type: text/html\\r\\n\\r\\n'\n"
    "cat <<'EOF'\n"
    "<!DOCTYPE html><html><head><title>notice</title></head>"
    "<body style='margin:0;background:#00ff00'>"
    "<a href='/other.cgi' style='position:absolute;left:0;top:0;width:200px;height:100px;"
    "background:#ff0000;display:block'>other</a>"
    "<a href='/blank.cgi' target='_blank' style='position:absolute;left:0;top:150px;width:200px;"
    "height:100px;background:#ff0000;display:block'>new window</a>"
    "<iframe src='/other.cgi' frameborder='0' "
    "style='position:absolute;left:300px;top:0;width:150px;"
    "height:100px'></iframe>"
    "</body></html>\n"
    "EOF\n";
const char kOther[] =
    "printf 'Content-Type: text/html\\r\\n\\r\\n'\n"
    "echo '<html><body style=\"background:#0000ff\">other</body></html>'\n";
// A page that asks for the player's position, reports the answer in its title, then
// sends its frame to a file the view cannot show.
const char kGreedy[] =
    "printf 'Content-Type: text/html\\r\\n\\r\\n'\n"
    "cat <<'EOF'\n"
    "<!DOCTYPE html><html><head><title>asking</title></head><body><script>"
    "navigator.geolocation.getCurrentPosition("
    "  function() { document.title = 'granted'; },"
    "  function(e) { document.title = 'refused ' + e.code; location.href = '/file.bin'; });"
    "</script></body></html>\n"
    "EOF\n";
const char kRedirect[] = "printf 'Status: 302 Found\\r\\nLocation: /page.cgi\\r\\n\\r\\n'\n";

// A listening Unix socket at `path`, as an X server makes one; -1 on failure.
int ListeningSocketAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return -1;
    path.copy(address.sun_path, path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class CMain : public CWnd {
public:
    int probes = 0;

protected:
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_PROBE) return ++probes;
        return CWnd::OnMessage(msg, wParam, lParam);
    }
};

class WebKitViewTest : public testing::Test {
protected:
    // GTK opens one display per process; under ctest each test has a process of its own.
    static void SetUpTestSuite() {
        s_display = std::make_unique<CVirtualDisplay>();
        std::string error;
        if (!s_display->Start(1024, 768, &error) || !CGtkBackend::OpenDisplay(&error))
            s_error = error;
        s_noSandbox = SandboxUnavailable();
    }
    // Why WebKit's sandbox cannot run here, or empty. It needs bubblewrap (a missing
    // package is an error, not a reason) and namespaces: a container without user
    // namespaces or the right to make them, as root or not, cannot give them.
    static std::string SandboxUnavailable() {
        if (access("/usr/bin/bwrap", X_OK) != 0) {
            s_error = "bubblewrap (/usr/bin/bwrap) is not installed: scripts/deps";
            return "";
        }
        CTempDir dir;
        CPeerProcess bwrap;
        if (!bwrap.Start({"/usr/bin/bwrap", "--unshare-all", "--die-with-parent", "--ro-bind", "/",
                          "/", "/bin/true"},
                         dir / "bwrap.log"))
            return "bwrap could not be run";
        if (bwrap.Wait(10000) == 0) return "";
        return "bwrap cannot make the namespaces: it " + bwrap.Outcome() + ", " +
               bwrap.ErrorOutput();
    }
    static void TearDownTestSuite() { s_display.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_error.empty()) << s_error;
        if (!s_noSandbox.empty())
            GTEST_SKIP() << "WebKit's sandbox cannot run here: " << s_noSandbox;
        testing_support::WriteScript(m_docroot / "page.cgi", kPage);
        testing_support::WriteScript(m_docroot / "other.cgi", kOther);
        testing_support::WriteScript(m_docroot / "blank.cgi", kOther);
        testing_support::WriteScript(m_docroot / "start.cgi", kRedirect);
        testing_support::WriteScript(m_docroot / "greedy.cgi", kGreedy);
        testing_support::WriteScript(m_docroot / "file.bin", "not a page");
        m_server = std::make_unique<CHttpServer>(m_docroot.Path());
        ASSERT_TRUE(m_server->IsUp()) << m_server->Error();

        m_previousSink = os::SetTraceSink([this](const std::string& t) { m_traces.push_back(t); });
        m_previousLauncher = SetUriLauncher([this](const std::string& uri) {
            m_launched.push_back(uri);
            return true;
        });
        m_backend = std::make_unique<CGtkBackend>();
        m_kernel = std::make_unique<CKernel>(*m_backend);
        InstallWebKitViews(*m_backend);

        ASSERT_TRUE(m_main.CreateEx(0, "main", WS_POPUP, kMain, nullptr));
        ASSERT_TRUE(m_main.m_web.CreateEx(0, "", WS_CHILD, MakeRect(0, 0, 150, 75), m_main.m_hWnd,
                                          kNoticeId, WindowKind::NativeChild));
        m_main.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (HasFailure())
            for (const std::string& t : m_traces) std::fprintf(stderr, "trace: %s", t.c_str());
        if (m_kernel) {
            m_main.m_web.DestroyWindow();
            m_main.DestroyWindow();
            PumpFor(50);
        }
        SetWebViewFactory(nullptr);
        m_kernel.reset();
        m_backend.reset();
        SetUriLauncher(m_previousLauncher);
        os::SetTraceSink(m_previousSink);
    }

    // What the main window does with the notice address.
    void OpenNotice(const std::string& address) {
        m_main.m_web.Navigate(address);
        m_main.m_web.MoveWindow(kNotice, true);
        m_main.m_web.ShowWindow(SW_SHOW);
    }

    // Runs the loop until `done` holds, for at most `ms` real milliseconds.
    bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
        return testing_support::PumpKernelUntil(*m_kernel, done, ms);
    }
    void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }

    // The web view in the main window's native child slot, or null.
    WebKitWebView* View() const {
        GtkWidget* window = m_backend->NativeWindow(m_main.m_hWnd);
        GtkWidget* fixed = window ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
        if (!fixed || !GTK_IS_CONTAINER(fixed)) return nullptr;
        WebKitWebView* found = nullptr;
        GList* children = gtk_container_get_children(GTK_CONTAINER(fixed));
        for (GList* l = children; l; l = l->next)
            if (WEBKIT_IS_WEB_VIEW(l->data)) found = WEBKIT_WEB_VIEW(l->data);
        g_list_free(children);
        return found;
    }
    std::string ViewUri() const {
        WebKitWebView* v = View();
        const char* uri = v ? webkit_web_view_get_uri(v) : nullptr;
        return uri ? uri : "";
    }
    bool Loaded(const std::string& uri) const {
        WebKitWebView* v = View();
        return v && !webkit_web_view_is_loading(v) && ViewUri() == uri;
    }
    // The pixel the X server shows at `p` of the notice control.
    uint32_t NoticePixel(POINT p) const {
        gdk_display_sync(gdk_display_get_default());
        cairo_surface_t* shot = s_display->Capture(kMain.left + kNotice.left + p.x,
                                                   kMain.top + kNotice.top + p.y, 1, 1);
        if (!shot) return 0;
        const uint32_t pixel = testing_support::PixelAt(shot, 0, 0);
        cairo_surface_destroy(shot);
        return pixel;
    }
    bool Traced(const std::string& part) const {
        for (const std::string& t : m_traces)
            if (t.find(part) != std::string::npos) return true;
        return false;
    }

    // Runs xdotool with `args` while the loop keeps running.
    testing::AssertionResult Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string log = m_docroot / ("xdotool-" + std::to_string(getpid()) + ".log");
        CPeerProcess tool;
        if (!tool.Start(argv, log))
            return testing::AssertionFailure() << "xdotool could not be started";
        PumpUntil([&] { return !tool.IsRunning(); }, 10000);
        tool.Wait(0);
        if (tool.Outcome() == "exited with status 0") return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "xdotool " << tool.Outcome() << ": " << tool.ErrorOutput();
    }
    testing::AssertionResult ClickInNotice(POINT p) {
        return Xdotool({"mousemove", "--sync", std::to_string(kMain.left + kNotice.left + p.x),
                        std::to_string(kMain.top + kNotice.top + p.y), "click", "1"});
    }

    // The WebKitWebProcess processes below this one.
    static std::vector<pid_t> WebProcesses() {
        std::vector<pid_t> found;
        DIR* proc = opendir("/proc");
        if (!proc) return found;
        while (dirent* e = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
            if (pid <= 0) continue;
            std::string cmdline;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/cmdline"), cmdline, '\0');
            if (cmdline.find("WebKitWebProcess") == std::string::npos) continue;
            for (pid_t p = pid; p > 1; p = ParentOf(p))
                if (p == getpid()) {
                    found.push_back(pid);
                    break;
                }
        }
        closedir(proc);
        return found;
    }
    static pid_t ParentOf(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos) return 0;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        return parent;
    }
    static std::string Namespace(pid_t pid, const char* ns) {
        char target[64] = {};
        const std::string link = "/proc/" + std::to_string(pid) + "/ns/" + ns;
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
    }

    static inline std::unique_ptr<CVirtualDisplay> s_display;
    static inline std::string s_error;
    static inline std::string s_noSandbox;
    CTempDir m_docroot;
    std::unique_ptr<CHttpServer> m_server;
    std::unique_ptr<CGtkBackend> m_backend;
    std::unique_ptr<CKernel> m_kernel;
    struct : CMain {
        CWebBrowser m_web;
    } m_main;
    std::vector<std::string> m_traces;
    std::vector<std::string> m_launched;
    os::TraceSink m_previousSink;
    UriLauncher m_previousLauncher;
};

constexpr uint32_t kGreen = 0xFF00FF00u, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

TEST_F(WebKitViewTest, FirstLoadAndRedirectStayClickedLinksGoToTheBrowser) {
    OpenNotice(m_server->Url("/start.cgi"));
    EXPECT_EQ(View(), nullptr) << "made on the loop's next turn";
    const std::string page = m_server->Url("/page.cgi");
    ASSERT_TRUE(PumpUntil([&] { return Loaded(page); })) << "the view is at " << ViewUri();

    // The page shows at the control's place: its green body, its red link box and the
    // blue page in its frame.
    EXPECT_TRUE(PumpUntil([&] {
        return NoticePixel({300, 300}) == kGreen && NoticePixel({100, 50}) == kRed &&
               NoticePixel({375, 50}) == kBlue;
    })) << std::hex
        << NoticePixel({300, 300}) << " " << NoticePixel({100, 50}) << " "
        << NoticePixel({375, 50});
    GtkAllocation a{};
    gtk_widget_get_allocation(GTK_WIDGET(View()), &a);
    EXPECT_EQ(MakeRect(a.x, a.y, a.width, a.height), kNotice);

    ASSERT_TRUE(ClickInNotice({100, 50}));
    ASSERT_TRUE(PumpUntil([&] { return !m_launched.empty(); })) << "the link reached no browser";
    EXPECT_EQ(m_launched, std::vector<std::string>{m_server->Url("/other.cgi")});
    PumpFor(1000);  // the browser takes one address a second
    ASSERT_TRUE(ClickInNotice({100, 200}));
    ASSERT_TRUE(PumpUntil([&] { return m_launched.size() == 2; }))
        << "the new window reached no browser";
    EXPECT_EQ(m_launched[1], m_server->Url("/blank.cgi"));
    // Both were refused before any load began, so the view is still on its page.
    EXPECT_TRUE(Loaded(page)) << ViewUri();
    EXPECT_EQ(NoticePixel({300, 300}), kGreen);
}

TEST_F(WebKitViewTest, PermissionsAndDownloadsAreRefused) {
    const std::string page = m_server->Url("/greedy.cgi");
    OpenNotice(page);
    ASSERT_TRUE(PumpUntil([&] { return Traced("cannot show refused"); }))
        << "the file was not refused";
    WebKitWebView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(webkit_web_view_get_title(view), "refused 1") << "PERMISSION_DENIED";
    EXPECT_TRUE(Traced("permission request denied"));
    EXPECT_TRUE(PumpUntil([&] { return Loaded(page); }))
        << "the view stays on its page, at " << ViewUri();
    EXPECT_FALSE(Traced("download cancelled")) << "no download was even started";
}

// A server whose certificate nobody vouches for: the page is never shown.
TEST_F(WebKitViewTest, CertificateErrorsStayRefused) {
    CPeerProcess openssl;
    const std::string pem = m_docroot / "server.pem";
    ASSERT_TRUE(openssl.Start(
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
         "-keyout", pem, "-out", pem},
        m_docroot / "openssl.log"));
    ASSERT_EQ(openssl.Wait(30000), 0) << openssl.ErrorOutput();
    CHttpServer tls(
        m_docroot.Path(),
        "server.modules += (\"mod_openssl\")\nssl.engine = \"enable\"\nssl.pemfile = \"" + pem +
            "\"\n");
    ASSERT_TRUE(tls.IsUp()) << tls.Error();

    OpenNotice("https://127.0.0.1:" + std::to_string(tls.Port()) + "/page.cgi");
    ASSERT_TRUE(PumpUntil([&] { return Traced("certificate refused"); }));
    WebKitWebView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return !webkit_web_view_is_loading(view); }));
    const char* title = webkit_web_view_get_title(view);
    EXPECT_NE(std::string(title ? title : ""), "notice") << "the page was shown";
    EXPECT_NE(NoticePixel({300, 300}), kGreen);
}

TEST_F(WebKitViewTest, DeadWebProcessLeavesTheWindowWorking) {
    OpenNotice(m_server->Url("/page.cgi"));
    ASSERT_TRUE(PumpUntil([&] { return Loaded(m_server->Url("/page.cgi")); })) << ViewUri();

    webkit_web_view_terminate_web_process(View());
    ASSERT_TRUE(PumpUntil([&] { return Traced("web process ended"); }));
    // The kernel's loop goes on: posted messages and timers arrive, the window moves.
    ASSERT_TRUE(m_main.PostMessage(WM_PROBE));
    EXPECT_TRUE(PumpUntil([&] { return m_main.probes == 1; }, 5000));
    m_main.MoveWindow(MakeRect(150, 120, 600, 500), true);
    EXPECT_TRUE(PumpUntil(
        [&] {
            GdkWindow* w = gtk_widget_get_window(m_backend->NativeWindow(m_main.m_hWnd));
            int x = 0, y = 0;
            gdk_window_get_root_origin(w, &x, &y);
            return x == 150 && y == 120;
        },
        5000));
    EXPECT_EQ(View(), nullptr) << "a dead view is taken off its control";
    m_main.m_web.DestroyWindow();
    ASSERT_TRUE(m_main.PostMessage(WM_PROBE));
    EXPECT_TRUE(PumpUntil([&] { return m_main.probes == 2; }, 5000));
}

// The web process is made inside WebKit's sandbox: a mount, process and network
// namespace of its own, apart from the launcher's.
TEST_F(WebKitViewTest, WebProcessRunsInTheSandbox) {
    OpenNotice(m_server->Url("/page.cgi"));
    ASSERT_TRUE(PumpUntil([&] { return Loaded(m_server->Url("/page.cgi")); })) << ViewUri();
    const std::vector<pid_t> web = WebProcesses();
    ASSERT_FALSE(web.empty()) << "no WebKitWebProcess below this process";
    for (const pid_t pid : web)
        for (const char* ns : {"mnt", "pid", "net"})
            EXPECT_NE(Namespace(pid, ns), Namespace(getpid(), ns))
                << "web process " << pid << " shares " << ns;
}

// A hostile notice page. Its beacons go to its own server (/beacon.cgi?what), which logs
// them with the host they reached; "elsewhere" is a second server, another origin on
// another address, whose /beacon.cgi logs what got there.
struct Attack {
    const char* name;
    const char* script;                 // the page's script: ELSEWHERE is the other origin
    bool playerClicks;                  // the player clicks the page's button first
    std::vector<std::string> reports;   // what the page reports reaching, in order
    std::vector<std::string> launched;  // what reached the player's browser
};

void PrintTo(const Attack& attack, std::ostream* os) {
    *os << attack.name;
}

const Attack kAttacks[] = {
    {"ScriptedClicksReachNoBrowser",
     "for (var i = 0; i < 25; i++) out.click();"
     "setTimeout(function() { beacon('done'); }, 500);",
     false,
     {"done"},
     {}},
    {"OneClickOpensOneBrowserTab",
     "button.onclick = function() { for (var i = 0; i < 25; i++) out.click(); beacon('clicked'); };"
     "beacon('ready');",
     true,
     {"ready", "clicked"},
     {"ELSEWHERE/beacon.cgi?link"}},
    {"ScriptedNavigationElsewhereStaysOut",
     "location.href = 'ELSEWHERE/beacon.cgi?navigated';"
     "setTimeout(function() { beacon('done'); }, 500);",
     false,
     {"done"},
     {}},
    {"FormPostToAThirdHostStaysOut",
     "var f = document.createElement('form'); f.method = 'post'; f.action = "
     "'ELSEWHERE/beacon.cgi?posted';"
     "document.body.appendChild(f); f.submit();"
     "setTimeout(function() { beacon('done'); }, 500);",
     false,
     {"done"},
     {}},
    {"FrameFromElsewhereStaysOut",
     "var f = document.createElement('iframe'); f.src = 'ELSEWHERE/beacon.cgi?framed';"
     "document.body.appendChild(f);"
     "setTimeout(function() { beacon('done'); }, 500);",
     false,
     {"done"},
     {}},
    // A dialog shown would hold the script until answered; refused, each returns at once.
    {"ScriptDialogsAreRefused",
     "alert('Your account is locked'); beacon('alert');"
     "beacon('confirm-' + confirm('Continue?'));"
     "beacon('prompt-' + prompt('Password', 'x'));",
     false,
     {"alert", "confirm-false", "prompt-null"},
     {}},
    {"PrintingIsRefused", "print(); beacon('printed');", false, {"printed"}, {}},
    {"FullScreenIsRefused",
     "button.onclick = function() {"
     "  try {"
     "    document.documentElement.requestFullscreen().then("
     "        function() { beacon('fullscreen'); }, function() { beacon('refused'); });"
     "  } catch (e) { beacon('refused'); }"
     "};"
     "beacon('ready');",
     true,
     {"ready", "refused"},
     {}},
};

// The notice page's server with a beacon, and another origin beside it.
class HostileServersTest : public WebKitViewTest {
protected:
    void SetUp() override {
        WebKitViewTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_elsewhere = std::make_unique<CHttpServer>(m_docroot.Path(), "", 0, "127.0.0.2");
        ASSERT_TRUE(m_elsewhere->IsUp()) << m_elsewhere->Error();
        testing_support::WriteScript(m_docroot / "beacon.cgi",
                                     "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
                                     "echo \"$HTTP_HOST $QUERY_STRING\" >> '" +
                                         m_docroot / "beacons.log" + "'\n");
    }

    std::string Elsewhere() const { return m_elsewhere->Url(""); }
    std::string Replaced(std::string text) const {
        for (size_t at = text.find("ELSEWHERE"); at != std::string::npos;
             at = text.find("ELSEWHERE", at))
            text.replace(at, 9, Elsewhere());
        return text;
    }

    void WritePage(const std::string& script) {
        testing_support::WriteScript(
            m_docroot / "hostile.cgi",
            "printf 'Content-Type: text/html\\r\\n\\r\\n'\n"
            "cat <<'EOF'\n"
            "<!DOCTYPE html><html><head><title>hostile</title></head>"
            "<body style='margin:0;background:#00ff00'>"
            "<button id='button' "
            "style='position:absolute;left:0;top:0;width:200px;height:100px'>b</button>"
            "<a id='out' href='" +
                Elsewhere() +
                "/beacon.cgi?link'>out</a><script>"
                "function beacon(what) { new Image().src = '/beacon.cgi?' + what; }" +
                Replaced(script) + "</script></body></html>\nEOF\n");
    }

    // The beacons that reached `host` ("127.0.0.1:port"), in order.
    std::vector<std::string> Reached(const std::string& host) const {
        std::vector<std::string> what;
        std::ifstream log(m_docroot / "beacons.log");
        for (std::string line; std::getline(log, line);)
            if (line.rfind(host + " ", 0) == 0) what.push_back(line.substr(host.size() + 1));
        return what;
    }
    std::string Own() const { return "127.0.0.1:" + std::to_string(m_server->Port()); }
    std::string Other() const { return "127.0.0.2:" + std::to_string(m_elsewhere->Port()); }

    bool FullScreen() const {
        GdkWindow* w = gtk_widget_get_window(m_backend->NativeWindow(m_main.m_hWnd));
        return w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    }

    std::unique_ptr<CHttpServer> m_elsewhere;
};

class HostilePageTest : public HostileServersTest, public testing::WithParamInterface<Attack> {};

TEST_P(HostilePageTest, IsConfined) {
    const Attack& attack = GetParam();
    WritePage(attack.script);
    const std::string page = m_server->Url("/hostile.cgi");
    OpenNotice(page);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(page); })) << "the view is at " << ViewUri();
    if (attack.playerClicks) {
        ASSERT_TRUE(PumpUntil([&] { return !Reached(Own()).empty(); }, 10000))
            << "the page is not ready";
        ASSERT_TRUE(ClickInNotice({100, 50}));
    }
    EXPECT_TRUE(PumpUntil([&] { return Reached(Own()).size() >= attack.reports.size(); }, 10000));
    PumpFor(500);  // for whatever the page set going to arrive
    // The beacons are requests of their own, which may reach the server in any order.
    std::vector<std::string> reported = Reached(Own()), expected = attack.reports;
    std::sort(reported.begin(), reported.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reported, expected) << "what the page reported";
    EXPECT_EQ(Reached(Other()), std::vector<std::string>{}) << "what reached the other origin";
    std::vector<std::string> launched;
    for (const std::string& uri : attack.launched) launched.push_back(Replaced(uri));
    EXPECT_EQ(m_launched, launched) << "what reached the player's browser";
    EXPECT_TRUE(Loaded(page)) << "the view left its page for " << ViewUri();
    EXPECT_FALSE(FullScreen());
    EXPECT_FALSE(Traced("web process ended"));
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostilePageTest, testing::ValuesIn(kAttacks),
                         [](const testing::TestParamInfo<Attack>& info) {
                             return std::string(info.param.name);
                         });

// The notice address redirects away: to another origin, or to a local file. The view
// loads neither, and the control is taken off as for an address it refuses: what lies
// under it shows. A redirect to another origin leaves the web process
// alive. One to a local file does not: WebKit's own web process refuses it and reports
// the failure with the file's address, and the launcher's side of WebKit then ends the
// process as misbehaving, before any signal of the view runs.
struct Redirect {
    const char* name;
    const char* location;  // ELSEWHERE is the other origin
    bool processLives;
};

void PrintTo(const Redirect& redirect, std::ostream* os) {
    *os << redirect.name;
}

const Redirect kRedirects[] = {
    {"ToAnotherOrigin", "ELSEWHERE/beacon.cgi?redirected", true},
    {"ToALocalFile", "file:///etc/passwd", false},
};

class RefusedRedirectTest : public HostileServersTest,
                            public testing::WithParamInterface<Redirect> {};

TEST_P(RefusedRedirectTest, LeavesTheControlsFace) {
    testing_support::WriteScript(m_docroot / "away.cgi",
                                 "printf 'Status: 302 Found\\r\\nLocation: " +
                                     Replaced(GetParam().location) + "\\r\\n\\r\\n'\n");
    // What lies under the control, as a refused address leaves it.
    PumpFor(200);
    const uint32_t face = NoticePixel({300, 300});
    OpenNotice(m_server->Url("/away.cgi"));
    ASSERT_TRUE(PumpUntil([&] { return View() != nullptr; }));
    WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref(View()));
    EXPECT_TRUE(PumpUntil([&] {
        return Traced("load refused") || Traced("web process ended") || !Reached(Other()).empty();
    }));
    PumpFor(1000);
    EXPECT_EQ(Reached(Other()), std::vector<std::string>{});
    EXPECT_EQ(View(), nullptr) << "the view still shows, at " << ViewUri();
    EXPECT_FALSE(m_main.m_web.IsWindowVisible());
    EXPECT_EQ(NoticePixel({300, 300}), face);
    if (GetParam().processLives) {
        EXPECT_FALSE(Traced("web process ended"));
        bool answered = false;
        webkit_web_view_evaluate_javascript(
            view, "1 + 1", -1, nullptr, nullptr, nullptr,
            [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
            &answered);
        EXPECT_TRUE(PumpUntil([&] { return answered; }, 5000)) << "the web process does not answer";
    }
    // The window goes on working either way.
    ASSERT_TRUE(m_main.PostMessage(WM_PROBE));
    EXPECT_TRUE(PumpUntil([&] { return m_main.probes == 1; }, 5000));
    g_object_unref(view);
}

INSTANTIATE_TEST_SUITE_P(Redirects, RefusedRedirectTest, testing::ValuesIn(kRedirects),
                         [](const testing::TestParamInfo<Redirect>& info) {
                             return std::string(info.param.name);
                         });

// An X server reached only through its abstract socket is out of the sandboxed web
// process's reach; WebKit would abort the whole program when that process cannot open
// the display. No web process starts, the control stays off and the window works.
class AbstractDisplayTest : public WebKitViewTest {
protected:
    static void SetUpTestSuite() {
        s_display = std::make_unique<CVirtualDisplay>();
        std::string error;
        if (!s_display->Start(1024, 768, &error, true, true) || !CGtkBackend::OpenDisplay(&error))
            s_error = error;
        s_noSandbox = SandboxUnavailable();
    }
};

TEST_F(AbstractDisplayTest, ShowsNoPageAndStartsNoWebProcess) {
    OpenNotice(m_server->Url("/page.cgi"));
    EXPECT_TRUE(PumpUntil([&] { return Traced("notice page: not shown"); }, 5000));
    PumpFor(1000);
    EXPECT_EQ(View(), nullptr);
    EXPECT_TRUE(WebProcesses().empty());
    EXPECT_FALSE(m_main.m_web.IsWindowVisible());
    ASSERT_TRUE(m_main.PostMessage(WM_PROBE));
    EXPECT_TRUE(PumpUntil([&] { return m_main.probes == 1; }, 5000));
}

// Which displays the sandbox reaches: a local one by its socket file only.
TEST(SandboxDisplayTest, LocalDisplaysNeedTheirSocketFile) {
    CTempDir folder;
    const std::string socket = folder / "X7";
    const int fd = ListeningSocketAt(socket);
    ASSERT_GE(fd, 0);
    std::ofstream(folder / "X8") << "not a socket";
    struct Case {
        const char* display;
        bool reaches;
    } const cases[] = {
        {":7", true},          {":7.0", true},   {"unix:7", true},  {":8", false},
        {":9", false},         {"unix:9.1", false}, {"host.example:0", true},
        {"127.0.0.1:3", true}, {"/private/tmp/launch-x/org.x:0", true},
        {"", false},           {":", false},     {":x", false},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(SandboxReachesX11Display(c.display, &why, folder.Path()), c.reaches) << c.display;
        EXPECT_EQ(why.empty(), c.reaches) << c.display << ": " << why;
    }
    close(fd);
}

}  // namespace
