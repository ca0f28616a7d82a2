#pragma once
// The notice page on real windows: a WebKitGTK view in the native child slot of the
// GTK backend, made on the first Open. The page is the publisher's, fetched over plain
// HTTP with script on, so it is treated as hostile. What it allows:
// - the web process runs in WebKit's sandbox (bubblewrap), never beside the launcher;
// - only loads from the notice address's own origin stay in the view: redirects and
//   frames elsewhere, scripted navigations and forms to another host are dropped;
// - a link the player clicks (other than within the page), a navigation elsewhere the
//   player started and a new window asked for on the player's input open in the
//   player's browser (ui/gtk/UriLauncher.h), at most one a second; what script does
//   on its own never reaches the browser;
// - script dialogs, printing and full screen are refused, permission requests denied,
//   downloads cancelled, certificate errors stay errors; no script bridge, no file
//   access, nothing kept on disk (ephemeral);
// - a first load that is refused, or a web process that dies, takes the view off the
//   control, which is hidden as for an address it refuses; the window around it goes
//   on working;
// - no view at all where the sandbox cannot reach the display (ui/gtk/SandboxDisplay.h).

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
    static gboolean OnPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer self);
    static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
    static gboolean OnTlsError(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                               GTlsCertificateFlags errors, gpointer self);
    static void OnWebProcessTerminated(WebKitWebView* view,
                                       WebKitWebProcessTerminationReason reason, gpointer self);
    static void OnDownloadStarted(WebKitWebContext* context, WebKitDownload* download,
                                  gpointer self);
    static gboolean OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
    static gboolean OnPrint(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self);
    static gboolean OnEnterFullscreen(WebKitWebView* view, gpointer self);
    static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static gboolean OnLoadFailed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);

    enum class Route { Stay, Browser, Drop };
    Route RouteOf(WebKitNavigationAction* action, bool newWindow) const;
    // Hands the action's address to the player's browser, unless one went less than a
    // second ago.
    void HandOver(WebKitNavigationAction* action);
    // The view off the control and the control hidden: what is under it shows, as for
    // a refused address.
    void TakeOff();

    gui::CGtkBackend& m_backend;
    gui::HWND m_child;
    WebKitWebContext* m_context = nullptr;  // referenced
    WebKitWebView* m_view = nullptr;        // referenced
    std::string m_strOrigin;                // of the notice address
    bool m_bCommitted = false;              // a page has been shown
    gint64 m_lastHandOver = 0;              // monotonic microseconds; 0: none yet
};

// Installs the factory of WebKitGTK views on `backend`'s windows.
void InstallWebKitViews(gui::CGtkBackend& backend);
