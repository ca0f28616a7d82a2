#pragma once
// The notice page on real windows: a WebKitGTK view in the native child slot of the
// GTK backend, made on the first Open. What it allows:
// - the first load, its redirects and its frames stay in the view;
// - a link the player clicks (other than within the page) and any new window the page
//   asks for open in the player's browser (ui/gtk/UriLauncher.h), never in the view;
// - permission requests are denied, downloads cancelled, certificate errors stay
//   errors; no script bridge, no file access, nothing kept on disk (ephemeral);
// - a web process that dies is traced and leaves the view empty: the window around
//   it goes on working.

#include <webkit2/webkit2.h>

#include <string>

#include "platform/gui/gtk/GtkBackend.h"
#include "ui/WebView.h"

class CWebKitView final : public IWebView {
public:
    CWebKitView(gui::CGtkBackend& backend, gui::HWND child);
    ~CWebKitView() override;
    CWebKitView(const CWebKitView&) = delete;
    CWebKitView& operator=(const CWebKitView&) = delete;

    void Open(const std::string& url) override;

private:
    static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
    static gboolean OnPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
    static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static gboolean OnTlsError(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                               GTlsCertificateFlags errors, gpointer self);
    static void OnWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
    static void OnDownloadStarted(WebKitWebContext* context, WebKitDownload* download, gpointer self);

    gui::CGtkBackend& m_backend;
    gui::HWND m_child;
    WebKitWebContext* m_context = nullptr;  // referenced
    WebKitWebView* m_view = nullptr;        // referenced
};

// Installs the factory of WebKitGTK views on `backend`'s windows.
void InstallWebKitViews(gui::CGtkBackend& backend);
