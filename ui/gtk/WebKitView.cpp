/*
 * Shows one page in a WebKitGTK view and answers what the page attempts through signal handlers.
 * Open makes the context and the view, connects the handlers, puts the widget in the child's slot
 * and then loads. Clicked links and new windows go through SendOut to OpenInUserBrowser, which
 * drops addresses that are not http or https. The handlers are static and use no object state; the
 * `this` passed with them is the key by which the destructor disconnects them.
 */
#include "ui/gtk/WebKitView.h"

#include <memory>

#include "platform/gui/Kernel.h"
#include "platform/os/Trace.h"
#include "ui/gtk/UriLauncher.h"

namespace {

// Cuts at the first '#': "a/b#c" gives "a/b". Without one, find returns npos and substr keeps the
// whole text. Null becomes an empty string, since building a std::string from null is undefined.
std::string WithoutFragment(const char* uri) {
    const std::string s = uri ? uri : "";
    return s.substr(0, s.find('#'));
}

// Out of the view and into the player's browser.
void SendOut(WebKitNavigationAction* action) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri) OpenInUserBrowser(uri);
}

}  // namespace

CWebKitView::CWebKitView(gui::CGtkBackend& backend, gui::HWND child) : m_backend(backend), m_child(child) {}

CWebKitView::~CWebKitView() {
    if (m_view) {
        // Not left on show without the policies above.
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
    // A second call would overwrite m_context and m_view and leak the references they hold.
    if (m_view) return;
    // Ephemeral: the notice page leaves no cookies or caches behind.
    m_context = webkit_web_context_new_ephemeral();
    g_signal_connect(m_context, "download-started", G_CALLBACK(OnDownloadStarted), this);

    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "allow-file-access-from-file-urls", FALSE,
        "allow-universal-access-from-file-urls", FALSE, "allow-top-navigation-to-data-urls", FALSE,
        "javascript-can-open-windows-automatically", FALSE, "javascript-can-access-clipboard", FALSE,
        "enable-write-console-messages-to-stdout", FALSE, nullptr);
    // A new widget starts with a floating reference. Sinking it makes that reference this object's
    // own, so m_view stays valid even after the widget is taken out of its window.
    m_view = WEBKIT_WEB_VIEW(g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, "settings", settings, nullptr)));
    // The view keeps its own reference to the settings.
    g_object_unref(settings);

    g_signal_connect(m_view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(m_view, "permission-request", G_CALLBACK(OnPermissionRequest), this);
    g_signal_connect(m_view, "create", G_CALLBACK(OnCreate), this);
    g_signal_connect(m_view, "load-failed-with-tls-errors", G_CALLBACK(OnTlsError), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), this);

    m_backend.SetNativeWidget(m_child, GTK_WIDGET(m_view));
    // Loading comes last, so the policy handlers are already connected when the first navigation
    // asks for a decision.
    webkit_web_view_load_uri(m_view, url.c_str());
}

// TRUE means the decision was made here; FALSE passes it on to WebKit's default handling.
gboolean CWebKitView::OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
                return FALSE;  // the first load, its redirects, its frames: the view's
            // A jump within the page stays; any other link is the player's browser's.
            const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            // With the view at "page#a", a click on "page#b" compares equal and stays; "page?x=1"
            // differs and goes out.
            if (WithoutFragment(target) == WithoutFragment(webkit_web_view_get_uri(view))) return FALSE;
            SendOut(action);
            // The click is ignored even if SendOut opened nothing, so a "mailto:" link has no
            // effect in the view.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            SendOut(webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            // What the view cannot show would become a download: refused instead.
            if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
                return FALSE;
            os::OutputDebugString("notice page: a response it cannot show refused\n");
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean CWebKitView::OnPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    os::OutputDebugString(std::string("notice page: permission request denied (") + G_OBJECT_TYPE_NAME(request) + ")\n");
    webkit_permission_request_deny(request);
    return TRUE;
}

GtkWidget* CWebKitView::OnCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    // New windows are refused at the policy decision already; one that gets here goes
    // out too, and the view makes none.
    SendOut(action);
    return nullptr;
}

gboolean CWebKitView::OnTlsError(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags errors, gpointer) {
    os::TraceF("notice page: certificate refused (flags 0x%x)\n", static_cast<unsigned>(errors));
    return FALSE;  // the view's own error page; the certificate is never allowed
}

void CWebKitView::OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
    os::TraceF("notice page: web process ended (reason %d)\n", static_cast<int>(reason));
}

void CWebKitView::OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    os::OutputDebugString("notice page: download cancelled\n");
    webkit_download_cancel(download);
}

// The lambda holds `backend` by reference and each view stores that reference, so the backend must
// outlive both the installed factory and its views.
void InstallWebKitViews(gui::CGtkBackend& backend) {
    SetWebViewFactory([&backend](gui::HWND child) -> std::unique_ptr<IWebView> {
        return std::make_unique<CWebKitView>(backend, child);
    });
}
