// The notice page on real windows: a WebKitGTK view in a private X server with a window
// manager, loading pages from a real local web server. The first load and its
// redirect stay in the view and show at the control's place; clicked links go to the
// player's browser (here a recorder) and not into the view; permissions, files it
// cannot show and a self-signed certificate are refused; a dead web process leaves the
// window's loop running.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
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
    "<iframe src='/other.cgi' frameborder='0' style='position:absolute;left:300px;top:0;width:150px;"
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
        if (!s_display->Start(1024, 768, &error) || !CGtkBackend::OpenDisplay(&error)) s_error = error;
    }
    static void TearDownTestSuite() { s_display.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_error.empty()) << s_error;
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
        ASSERT_TRUE(m_main.m_web.CreateEx(0, "", WS_CHILD, MakeRect(0, 0, 150, 75), m_main.m_hWnd, kNoticeId,
                                          WindowKind::NativeChild));
        m_main.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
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
        cairo_surface_t* shot = s_display->Capture(kMain.left + kNotice.left + p.x, kMain.top + kNotice.top + p.y, 1, 1);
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
        if (!tool.Start(argv, log)) return testing::AssertionFailure() << "xdotool could not be started";
        PumpUntil([&] { return !tool.IsRunning(); }, 10000);
        tool.Wait(0);
        if (tool.Outcome() == "exited with status 0") return testing::AssertionSuccess();
        return testing::AssertionFailure() << "xdotool " << tool.Outcome() << ": " << tool.ErrorOutput();
    }
    testing::AssertionResult ClickInNotice(POINT p) {
        return Xdotool({"mousemove", "--sync", std::to_string(kMain.left + kNotice.left + p.x),
                        std::to_string(kMain.top + kNotice.top + p.y), "click", "1"});
    }

    static inline std::unique_ptr<CVirtualDisplay> s_display;
    static inline std::string s_error;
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
        return NoticePixel({300, 300}) == kGreen && NoticePixel({100, 50}) == kRed && NoticePixel({375, 50}) == kBlue;
    })) << std::hex << NoticePixel({300, 300}) << " " << NoticePixel({100, 50}) << " " << NoticePixel({375, 50});
    GtkAllocation a{};
    gtk_widget_get_allocation(GTK_WIDGET(View()), &a);
    EXPECT_EQ(MakeRect(a.x, a.y, a.width, a.height), kNotice);

    ASSERT_TRUE(ClickInNotice({100, 50}));
    ASSERT_TRUE(PumpUntil([&] { return !m_launched.empty(); })) << "the link reached no browser";
    EXPECT_EQ(m_launched, std::vector<std::string>{m_server->Url("/other.cgi")});
    ASSERT_TRUE(ClickInNotice({100, 200}));
    ASSERT_TRUE(PumpUntil([&] { return m_launched.size() == 2; })) << "the new window reached no browser";
    EXPECT_EQ(m_launched[1], m_server->Url("/blank.cgi"));
    // Both were refused before any load began, so the view is still on its page.
    EXPECT_TRUE(Loaded(page)) << ViewUri();
    EXPECT_EQ(NoticePixel({300, 300}), kGreen);
}

TEST_F(WebKitViewTest, PermissionsAndDownloadsAreRefused) {
    const std::string page = m_server->Url("/greedy.cgi");
    OpenNotice(page);
    ASSERT_TRUE(PumpUntil([&] { return Traced("cannot show refused"); })) << "the file was not refused";
    WebKitWebView* view = View();
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(webkit_web_view_get_title(view), "refused 1") << "PERMISSION_DENIED";
    EXPECT_TRUE(Traced("permission request denied"));
    EXPECT_TRUE(PumpUntil([&] { return Loaded(page); })) << "the view stays on its page, at " << ViewUri();
    EXPECT_FALSE(Traced("download cancelled")) << "no download was even started";
}

// A server whose certificate nobody vouches for: the page is never shown.
TEST_F(WebKitViewTest, CertificateErrorsStayRefused) {
    CPeerProcess openssl;
    const std::string pem = m_docroot / "server.pem";
    ASSERT_TRUE(openssl.Start({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                               "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                               "subjectAltName=IP:127.0.0.1", "-keyout", pem, "-out", pem},
                              m_docroot / "openssl.log"));
    ASSERT_EQ(openssl.Wait(30000), 0) << openssl.ErrorOutput();
    CHttpServer tls(m_docroot.Path(),
                    "server.modules += (\"mod_openssl\")\nssl.engine = \"enable\"\nssl.pemfile = \"" + pem + "\"\n");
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
    EXPECT_TRUE(PumpUntil([&] {
        GdkWindow* w = gtk_widget_get_window(m_backend->NativeWindow(m_main.m_hWnd));
        int x = 0, y = 0;
        gdk_window_get_root_origin(w, &x, &y);
        return x == 150 && y == 120;
    }, 5000));
    EXPECT_NE(View(), nullptr) << "the view keeps its slot, empty";
    m_main.m_web.DestroyWindow();
    EXPECT_EQ(View(), nullptr) << "the view goes with its control";
    ASSERT_TRUE(m_main.PostMessage(WM_PROBE));
    EXPECT_TRUE(PumpUntil([&] { return m_main.probes == 2; }, 5000));
}

}  // namespace
