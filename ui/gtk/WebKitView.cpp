#include "ui/gtk/WebKitView.h"

#include <memory>

#include "platform/gui/Kernel.h"
#include "platform/os/Trace.h"
#include "ui/NoticeUrl.h"
#include "ui/gtk/SandboxDisplay.h"
#include "ui/gtk/UriLauncher.h"

namespace {

// Cuts at the first '#': "a/b#c" gives "a/b". Without one, find returns npos and substr keeps the
// whole text. Null becomes an empty string, since building a std::string from null is undefined.
std::string WithoutFragment(const char* uri) {
    const std::string s = uri ? uri : "";
    return s.substr(0, s.find('#'));
}

const char* TargetOf(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// Script can click links as fast as it likes; the player cannot.
constexpr gint64 kHandOverGapUs = 1000000;

}  // namespace

CWebKitView::CWebKitView(gui::CGtkBackend& backend, gui::HWND child)
    : m_backend(backend), m_child(child) {}

CWebKitView::~CWebKitView() {
    if (m_view) {
        // Not left on show without the policies above; the control is going itself.
        if (gui::CKernel::Get()) m_backend.SetNativeWidget(m_child, nullptr);
        // Matches every handler Open connected with `this` as its data. The unref below drops only
        // this object's reference, so a view still held elsewhere must not keep a pointer to a
        // destroyed object.
        g_signal_handlers_disconnect_by_data(m_view, this);
        webkit_web_view_stop_loading(m_view);
        g_object_unref(m_view);
    }
    if (m_context) {
        g_signal_handlers_disconnect_by_data(m_context, this);
        g_object_unref(m_context);
    }
}

void CWebKitView::Open(const std::string& url) {
    if (m_view) return;
    m_strOrigin = OriginOf(url);
    // Ephemeral: the notice page leaves no cookies or caches behind.
    m_context = webkit_web_context_new_ephemeral();
    // Before the first view, or its web process starts outside the sandbox.
    webkit_web_context_set_sandbox_enabled(m_context, TRUE);
    g_signal_connect(m_context, "download-started", G_CALLBACK(OnDownloadStarted), this);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "allow-file-access-from-file-urls", FALSE,
        "allow-universal-access-from-file-urls", FALSE, "allow-top-navigation-to-data-urls", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "javascript-can-access-clipboard",
        FALSE, "enable-write-console-messages-to-stdout", FALSE, "enable-fullscreen", FALSE,
        nullptr);
    m_view = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "settings", settings, nullptr)));
    g_object_unref(settings);

    g_signal_connect(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(m_view, "permission-request", G_CALLBACK(OnPermissionRequest), this);
    g_signal_connect(m_view, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(m_view, "load-failed-with-tls-errors", G_CALLBACK(OnTlsError), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);
    g_signal_connect(m_view, "script-dialog", G_CALLBACK(OnScriptDialog), this);
    g_signal_connect(m_view, "print", G_CALLBACK(OnPrint), this);
    g_signal_connect(m_view, "enter-fullscreen", G_CALLBACK(OnEnterFullscreen), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(OnLoadFailed), this);

    m_backend.SetNativeWidget(m_child, GTK_WIDGET(m_view));
    webkit_web_view_load_uri(m_view, url.c_str());
}

CWebKitView::Route CWebKitView::RouteOf(WebKitNavigationAction* action, bool newWindow) const {
    const bool player = webkit_navigation_action_is_user_gesture(action);
    if (newWindow) return player ? Route::Browser : Route::Drop;
    const char* target = TargetOf(action);
    if (webkit_navigation_action_get_navigation_type(action) ==
        WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        // A jump within the page stays; any other link is the player's browser's, when
        // the player clicked it.
        if (WithoutFragment(target) == WithoutFragment(webkit_web_view_get_uri(m_view)))
            return Route::Stay;
        return player ? Route::Browser : Route::Drop;
    }
    // The first load, script's own navigations, forms, frames: from the page's origin only.
    if (!m_strOrigin.empty() && OriginOf(target ? target : "") == m_strOrigin) return Route::Stay;
    // Elsewhere only what the player started goes out, and only as an address: never a
    // redirect (nobody chose its target) or a form's post.
    const char* method =
        webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
    const bool get = !method || g_ascii_strcasecmp(method, "GET") == 0;
    if (player && get && !webkit_navigation_action_is_redirect(action)) return Route::Browser;
    return Route::Drop;
}

void CWebKitView::HandOver(WebKitNavigationAction* action) {
    const gint64 now = g_get_monotonic_time();
    if (m_lastHandOver != 0 && now - m_lastHandOver < kHandOverGapUs) {
        os::OutputDebugString(
            "notice page: address not handed over, one went less than a second ago\n");
        return;
    }
    const char* uri = TargetOf(action);
    if (uri && OpenInUserBrowser(uri)) m_lastHandOver = now;
}

void CWebKitView::TakeOff() {
    gui::CKernel* kernel = gui::CKernel::Get();
    if (!kernel) return;
    m_backend.SetNativeWidget(m_child, nullptr);
    // The control goes too, so that what lies under it shows, as for a refused address.
    kernel->ShowWindow(m_child, gui::SW_HIDE);
}

gboolean CWebKitView::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<CWebKitView*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            switch (self->RouteOf(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
                case Route::Stay:
                    return FALSE;
                case Route::Browser:
                    self->HandOver(action);
                    break;
                case Route::Drop:
                    os::OutputDebugString(
                        "notice page: load refused, neither the page's own nor the player's\n");
                    break;
            }
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            // What the view cannot show would become a download: refused instead.
            if (webkit_response_policy_decision_is_mime_type_supported(
                    WEBKIT_RESPONSE_POLICY_DECISION(decision)))
                return FALSE;
            os::OutputDebugString("notice page: a response it cannot show refused\n");
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean CWebKitView::OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request,
                                          gpointer) {
    os::OutputDebugString(std::string("notice page: permission request denied (") +
                          G_OBJECT_TYPE_NAME(request) + ")\n");
    webkit_permission_request_deny(request);
    return TRUE;
}

GtkWidget* CWebKitView::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    // New windows are settled at the policy decision already; one that gets here goes
    // the same way, and the view makes none.
    auto* self = static_cast<CWebKitView*>(data);
    if (self->RouteOf(action, true) == Route::Browser) self->HandOver(action);
    return nullptr;
}

gboolean CWebKitView::OnTlsError(WebKitWebView*, gchar*, GTlsCertificate*,
                                 GTlsCertificateFlags errors, gpointer) {
    os::TraceF("notice page: certificate refused (flags 0x%x)\n", static_cast<unsigned>(errors));
    return FALSE;  // the view's own error page; the certificate is never allowed
}

void CWebKitView::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                         gpointer data) {
    os::TraceF("notice page: web process ended (reason %d)\n", static_cast<int>(reason));
    static_cast<CWebKitView*>(data)->TakeOff();
}

void CWebKitView::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    os::OutputDebugString("notice page: download cancelled\n");
    webkit_download_cancel(download);
}

gboolean CWebKitView::OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    // Handled without showing anything: alert returns, confirm answers false, prompt
    // null, and leaving the page is not held up. A dialog drawn by the page could pass
    // for the launcher's own.
    os::TraceF("notice page: script dialog refused (type %d)\n",
               static_cast<int>(webkit_script_dialog_get_dialog_type(dialog)));
    return TRUE;
}

gboolean CWebKitView::OnPrint(WebKitWebView*, WebKitPrintOperation*, gpointer) {
    os::OutputDebugString("notice page: printing refused\n");
    return TRUE;
}

gboolean CWebKitView::OnEnterFullscreen(WebKitWebView*, gpointer) {
    os::OutputDebugString("notice page: full screen refused\n");
    return TRUE;
}

void CWebKitView::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<CWebKitView*>(data)->m_bCommitted = true;
}

gboolean CWebKitView::OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error,
                                   gpointer data) {
    auto* self = static_cast<CWebKitView*>(data);
    // A page on show stays when a later load is refused. A first load refused (its
    // redirect went elsewhere) would leave a blank view: the control's own face instead.
    if (self->m_bCommitted ||
        !g_error_matches(error, WEBKIT_POLICY_ERROR,
                         WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
        return FALSE;
    os::OutputDebugString("notice page: first load refused, view taken off\n");
    self->TakeOff();
    return TRUE;
}

void InstallWebKitViews(gui::CGtkBackend& backend) {
    SetWebViewFactory([&backend](gui::HWND child) -> std::unique_ptr<IWebView> {
        // Never a web process outside the sandbox: no notice page instead.
        std::string why;
        if (!SandboxReachesDefaultDisplay(&why)) {
            os::OutputDebugString("notice page: not shown, " + why + "\n");
            return nullptr;
        }
        return std::make_unique<CWebKitView>(backend, child);
    });
}
