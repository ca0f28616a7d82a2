// The kernel on real GTK windows, in a private X server with a window manager: where a
// window appears and how it looks, a click on a child control, a caption drag, and the
// pixels the X server shows compared with the headless rendering of the same window.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <functional>
#include <memory>
#include <thread>

#include "platform/gui/Bitmap.h"
#include "platform/gui/PaintDC.h"
#include "platform/gui/Static.h"
#include "platform/gui/gtk/GtkBackend.h"
#include "tests/platform/KernelFixture.h"
#include "tests/support/ImageCompare.h"
#include "tests/support/KernelPump.h"
#include "tests/support/VirtualDisplay.h"

using namespace gui;
using namespace kernel_test;
using testing_support::CPeerProcess;
using testing_support::CVirtualDisplay;

namespace {

constexpr DWORD kCaptioned = WS_POPUP | WS_CAPTION;

// Fills, a blit from a memory bitmap and text, as the launcher's paint does.
class CScene : public CProbe {
protected:
    void OnPaint() override {
        CPaintDC dc(this);
        dc.FillSolidRect(GetClientRect(), RGB(30, 60, 110));
        for (int i = 0; i < 8; ++i) dc.FillSolidRect(10 + i * 30, 10, 20, 20, RGB(30 * i, 220 - 25 * i, 90));
        CBitmap art;
        art.CreateCompatibleBitmap(&dc, 40, 30);
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        mem.SelectObject(&art);
        mem.FillSolidRect(0, 0, 40, 30, RGB(250, 220, 40));
        mem.FillSolidRect(10, 10, 20, 10, RGB(0, 0, 0));
        dc.BitBlt(200, 60, 40, 30, &mem, 0, 0, SRCCOPY);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(RGB(255, 255, 255));
        dc.TextOut(12, 50, "Skyvault");
        RECT r = MakeRect(12, 80, 160, 60);
        dc.DrawText("North \xc7\xf8 region, with a long name that wraps", &r, DT_LEFT | DT_WORDBREAK);
    }
};

std::string ToString(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " + std::to_string(r.Width()) + " x " +
           std::to_string(r.Height());
}

// The pixels of a surface as they are, device scale aside.
cairo_surface_t* CopyOf(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(copy);
    for (int row = 0; row < h; ++row)
        std::memcpy(cairo_image_surface_get_data(copy) + row * cairo_image_surface_get_stride(copy),
                    cairo_image_surface_get_data(s) + row * cairo_image_surface_get_stride(s), static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(copy);
    return copy;
}

// The headless rendering of a scene window: its backing surface in device pixels.
cairo_surface_t* HeadlessScene(const RECT& rect, int scale) {
    CHeadlessBackend backend;
    backend.SetScale(scale);
    CKernel kernel(backend);
    CScene scene;
    if (!scene.CreateEx(0, "scene", kCaptioned, rect, nullptr)) return nullptr;
    scene.ShowWindow(SW_SHOW);
    backend.PumpAll();
    cairo_surface_t* copy = CopyOf(kernel.Surface(scene.m_hWnd));
    scene.DestroyWindow();
    return copy;
}

class GtkBackendTest : public testing::Test {
protected:
    // GTK opens one display per process, so the first suite's display serves all: under
    // ctest every test runs in a process of its own, each suite with its own display.
    static void StartDisplay(int scale) {
        if (s_display) return;
        s_display = std::make_unique<CVirtualDisplay>();
        std::string error;
        if (!s_display->Start(1024, 768, &error)) {
            s_error = error;
            return;
        }
        if (scale != 1) setenv("GDK_SCALE", std::to_string(scale).c_str(), 1);
        if (!CGtkBackend::OpenDisplay(&error)) s_error = error;
    }
    static void SetUpTestSuite() { StartDisplay(1); }

    void SetUp() override {
        ASSERT_TRUE(s_error.empty()) << s_error;
        EXPECT_STREQ(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkX11Display") << "X11 is preferred";
    }
    void TearDown() override {
        m_kernel.reset();
        m_backend.reset();
    }

    void StartKernel() {
        m_backend = std::make_unique<CGtkBackend>();
        m_kernel = std::make_unique<CKernel>(*m_backend);
    }

    // Runs the loop until `done` holds, for at most `ms` real milliseconds.
    bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
        return testing_support::PumpKernelUntil(*m_kernel, done, ms);
    }
    void PumpFor(int ms) {
        PumpUntil([] { return false; }, ms);
    }

    // Where the X server has the window, frame included, in logical pixels.
    RECT OnScreen(HWND wnd) {
        GdkWindow* g = gtk_widget_get_window(m_backend->NativeWindow(wnd));
        GdkRectangle frame{};
        gdk_window_get_frame_extents(g, &frame);
        return MakeRect(frame.x, frame.y, frame.width, frame.height);
    }

    bool Shown(CWnd& wnd, const RECT& expected) {
        return PumpUntil([&] {
            GtkWidget* w = m_backend->NativeWindow(wnd.m_hWnd);
            return w && gtk_widget_get_mapped(w) && OnScreen(wnd.m_hWnd) == expected;
        });
    }

    // Runs xdotool with `args` while the loop keeps running.
    testing::AssertionResult Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string log = testing::TempDir() + "xdotool-" + std::to_string(getpid()) + ".log";
        CPeerProcess tool;
        if (!tool.Start(argv, log)) return testing::AssertionFailure() << "xdotool could not be started";
        PumpUntil([&] { return !tool.IsRunning(); }, 10000);
        tool.Wait(0);
        const std::string errors = tool.ErrorOutput();
        std::remove(log.c_str());
        if (tool.Outcome() == "exited with status 0") return testing::AssertionSuccess();
        return testing::AssertionFailure() << "xdotool " << tool.Outcome() << ": " << errors;
    }

    // A scene window on the X server, read back in device pixels, against the headless
    // rendering of the same window at the same scale.
    void ExpectSceneMatchesHeadless(const RECT& rect, int scale, const std::string& name) {
        cairo_surface_t* expected = HeadlessScene(rect, scale);
        ASSERT_NE(expected, nullptr);
        StartKernel();
        CScene scene;
        ASSERT_TRUE(scene.CreateEx(0, "scene", kCaptioned, rect, nullptr));
        scene.ShowWindow(SW_SHOW);
        ASSERT_TRUE(Shown(scene, rect));
        EXPECT_EQ(cairo_image_surface_get_width(m_kernel->Surface(scene.m_hWnd)), rect.Width() * scale);
        PumpFor(300);
        gdk_display_sync(gdk_display_get_default());
        cairo_surface_t* actual = s_display->Capture(rect.left * scale, rect.top * scale, rect.Width() * scale,
                                                     rect.Height() * scale);
        ASSERT_NE(actual, nullptr);
        EXPECT_TRUE(testing_support::ImagesMatch(actual, expected, 2, name));
        cairo_surface_destroy(actual);
        cairo_surface_destroy(expected);
    }

    static inline std::unique_ptr<CVirtualDisplay> s_display;
    static inline std::string s_error;
    std::unique_ptr<CGtkBackend> m_backend;
    std::unique_ptr<CKernel> m_kernel;
};

// Undecorated at exactly the place and size the kernel gave, an owned window too; the
// primary screen's size is the virtual screen's.
TEST_F(GtkBackendTest, WindowsAppearUndecoratedWhereTheyArePlaced) {
    StartKernel();
    EXPECT_EQ(m_backend->ScreenSize(), (SIZE{1024, 768}));
    CProbe main, owned;
    ASSERT_TRUE(main.CreateTop(MakeRect(120, 80, 300, 200), kCaptioned));
    ASSERT_TRUE(owned.CreateTop(MakeRect(200, 150, 160, 90), WS_POPUP, main.m_hWnd));
    main.ShowWindow(SW_SHOW);
    owned.ShowWindow(SW_SHOW);
    EXPECT_TRUE(Shown(main, MakeRect(120, 80, 300, 200))) << "frame at " << ToString(OnScreen(main.m_hWnd));
    EXPECT_TRUE(Shown(owned, MakeRect(200, 150, 160, 90))) << "frame at " << ToString(OnScreen(owned.m_hWnd));
    EXPECT_EQ(main.GetWindowRect(), MakeRect(120, 80, 300, 200));
    GtkWindow* ownedWindow = GTK_WINDOW(m_backend->NativeWindow(owned.m_hWnd));
    EXPECT_EQ(gtk_window_get_transient_for(ownedWindow), GTK_WINDOW(m_backend->NativeWindow(main.m_hWnd)));
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(ownedWindow));

    // Moved by the kernel after it is shown.
    main.MoveWindow(MakeRect(40, 30, 320, 210));
    EXPECT_TRUE(Shown(main, MakeRect(40, 30, 320, 210))) << "frame at " << ToString(OnScreen(main.m_hWnd));
}

// A press on a notifying child arrives at the parent as the child's command.
TEST_F(GtkBackendTest, ClickOnAChildArrivesAsItsCommand) {
    StartKernel();
    CProbe dlg;
    ASSERT_TRUE(dlg.CreateTop(MakeRect(200, 150, 300, 200), WS_POPUP));
    CStatic button;
    ASSERT_TRUE(button.Create("", SS_NOTIFY | WS_VISIBLE, MakeRect(50, 60, 40, 30), &dlg, 1031));
    dlg.ShowWindow(SW_SHOW);
    ASSERT_TRUE(Shown(dlg, MakeRect(200, 150, 300, 200)));
    PumpFor(100);
    dlg.log.clear();
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", "265", "220", "click", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return dlg.Count(WM_COMMAND) > 0; }));
    ASSERT_EQ(dlg.Count(WM_COMMAND), 1u);
    EXPECT_EQ(dlg.Of(WM_COMMAND)[0].wParam, MAKEWPARAM(1031, STN_CLICKED));
    EXPECT_EQ(dlg.Count(WM_LBUTTONDOWN), 0u) << "the child took the press";

    // Elsewhere in the client area the parent has the press.
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", "400", "300", "click", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return dlg.Count(WM_LBUTTONUP) > 0; }));
    ASSERT_EQ(dlg.Count(WM_LBUTTONDOWN), 1u);
    EXPECT_EQ(LParamToPoint(dlg.Of(WM_LBUTTONDOWN)[0].lParam), (POINT{200, 150}));
}

// A drag on the caption moves the window through the window manager; the kernel
// follows, and as the window manager keeps the release, it clears the capture itself.
TEST_F(GtkBackendTest, CaptionDragMovesTheWindow) {
    StartKernel();
    CProbe wnd;
    ASSERT_TRUE(wnd.CreateTop(MakeRect(100, 100, 300, 200), kCaptioned));
    wnd.hook = [&](UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_NCLBUTTONDOWN && wp == static_cast<WPARAM>(HTCAPTION)) wnd.SetCapture();
        return std::nullopt;
    };
    wnd.ShowWindow(SW_SHOW);
    ASSERT_TRUE(Shown(wnd, MakeRect(100, 100, 300, 200)));
    PumpFor(100);
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", "200", "112", "mousedown", "1", "sleep", "0.2", "mousemove", "--sync",
                         "240", "142", "sleep", "0.1", "mousemove", "--sync", "280", "172", "sleep", "0.2", "mouseup",
                         "1"}));
    EXPECT_TRUE(PumpUntil([&] { return wnd.GetWindowRect() == MakeRect(180, 160, 300, 200); }))
        << "kernel has " << ToString(wnd.GetWindowRect());
    EXPECT_EQ(OnScreen(wnd.m_hWnd), MakeRect(180, 160, 300, 200));
    ASSERT_FALSE(wnd.Of(WM_SYSCOMMAND).empty());
    EXPECT_EQ(wnd.Of(WM_SYSCOMMAND)[0].wParam, SC_DRAGMOVE);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(wnd.Count(WM_CAPTURECHANGED), 1u);
}

// The X server shows what the headless backend renders for the same window.
TEST_F(GtkBackendTest, ScreenPixelsMatchTheHeadlessRendering) {
    ExpectSceneMatchesHeadless(MakeRect(60, 70, 300, 200), 1, "gtk-scene");
}

// The native child slot holds a real widget at the child's place, drawn over the
// kernel's surface, and insensitive while its window is disabled.
TEST_F(GtkBackendTest, NativeChildShowsInItsSlotAndFollowsItsWindow) {
    StartKernel();
    const RECT rect = MakeRect(100, 100, 300, 200);
    CScene top;
    ASSERT_TRUE(top.CreateEx(0, "scene", WS_POPUP, rect, nullptr));
    CWnd view;
    ASSERT_TRUE(view.CreateEx(0, "", WS_CHILD | WS_VISIBLE, MakeRect(40, 50, 120, 80), top.m_hWnd, 9,
                              WindowKind::NativeChild));
    GtkWidget* area = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));  // the test's own reference
    g_signal_connect(area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) -> gboolean {
                         cairo_set_source_rgb(cr, 0, 1, 0);
                         cairo_paint(cr);
                         return TRUE;
                     }),
                     nullptr);
    m_backend->SetNativeWidget(view.m_hWnd, area);
    top.ShowWindow(SW_SHOW);
    ASSERT_TRUE(Shown(top, rect));
    PumpFor(300);
    GtkAllocation a{};
    gtk_widget_get_allocation(area, &a);
    EXPECT_EQ(MakeRect(a.x, a.y, a.width, a.height), MakeRect(40, 50, 120, 80));
    gdk_display_sync(gdk_display_get_default());
    cairo_surface_t* shot = s_display->Capture(rect.left, rect.top, rect.Width(), rect.Height());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(testing_support::PixelAt(shot, 40, 50), 0xFF00FF00u);
    EXPECT_EQ(testing_support::PixelAt(shot, 159, 129), 0xFF00FF00u);
    EXPECT_NE(testing_support::PixelAt(shot, 39, 50), 0xFF00FF00u);
    EXPECT_NE(testing_support::PixelAt(shot, 160, 130), 0xFF00FF00u);
    cairo_surface_destroy(shot);

    top.EnableWindow(false);
    EXPECT_FALSE(gtk_widget_is_sensitive(area));
    top.EnableWindow(true);
    EXPECT_TRUE(gtk_widget_is_sensitive(area));
    view.ShowWindow(SW_HIDE);
    EXPECT_FALSE(gtk_widget_get_visible(area));
    view.DestroyWindow();
    EXPECT_EQ(gtk_widget_get_parent(area), nullptr);
    EXPECT_EQ(G_OBJECT(area)->ref_count, 1u) << "the backend let go of it";
    g_object_unref(area);
}

// The one open GTK message dialog, or null.
GtkMessageDialog* OpenBox() {
    GtkMessageDialog* found = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            found = GTK_MESSAGE_DIALOG(l->data);
    g_list_free(all);
    return found;
}

std::string TextOf(GtkMessageDialog* box, const char* property) {
    gchar* text = nullptr;
    g_object_get(box, property, &text, nullptr);
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// A box carries server text as it is (no format, no markup), converted from the code
// page, with the application's title; from a worker it is shown without a loop of its
// own while the worker waits, on the UI thread with one. Either answers OK.
TEST_F(GtkBackendTest, MessageBoxesShowPlainTextAndAnswer) {
    StartKernel();
    SetAppTitle("Orvix");
    CProbe main;
    ASSERT_TRUE(main.CreateTop(MakeRect(100, 100, 300, 200), kCaptioned));
    main.ShowWindow(SW_SHOW);
    ASSERT_TRUE(Shown(main, MakeRect(100, 100, 300, 200)));

    std::atomic<int> answer{0};
    std::thread worker([&] { answer = AfxMessageBox("<b>50%s</b> of \xc7\xf8 done %n"); });
    GtkMessageDialog* box = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return (box = OpenBox()) != nullptr; }));
    if (box) {
        EXPECT_EQ(TextOf(box, "text"), "<b>50%s</b> of \xe5\x8c\xba done %n");
        EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(box)), std::string("Orvix"));
        EXPECT_FALSE(gtk_window_get_modal(GTK_WINDOW(box))) << "the worker's box holds no grab";
        EXPECT_EQ(answer.load(), 0) << "the worker waits for the answer";
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    }
    EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), IDOK);

    // On the UI thread: a modal box with a loop of its own, answered from inside it.
    bool sawModal = false;
    g_timeout_add(100, +[](gpointer data) -> gboolean {
        if (GtkMessageDialog* b = OpenBox()) {
            *static_cast<bool*>(data) = gtk_window_get_modal(GTK_WINDOW(b));
            gtk_dialog_response(GTK_DIALOG(b), GTK_RESPONSE_OK);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }, &sawModal);
    EXPECT_EQ(AfxMessageBox("Cannot reach the server"), IDOK);
    EXPECT_TRUE(sawModal);
    EXPECT_TRUE(PumpUntil([&] { return OpenBox() == nullptr; }));
}

// On a screen at scale 2 the window keeps its logical size and is drawn at twice the
// resolution, pixel for pixel what the headless backend renders at scale 2.
class GtkScaledTest : public GtkBackendTest {
protected:
    static void SetUpTestSuite() { StartDisplay(2); }
};

TEST_F(GtkScaledTest, ScaledWindowIsDrawnAtTheScreensResolution) {
    if (gdk_window_get_scale_factor(gdk_get_default_root_window()) != 2)
        GTEST_SKIP() << "this process opened its display unscaled (run the test on its own)";
    ExpectSceneMatchesHeadless(MakeRect(50, 40, 300, 200), 2, "gtk-scene-scaled");
}

}  // namespace
