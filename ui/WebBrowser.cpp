#include "ui/WebBrowser.h"

#include <utility>

#include "platform/os/Trace.h"
#include "ui/NoticeUrl.h"

using namespace gui;

namespace {

// Posted to the control itself: make the view and open the page.
constexpr UINT WM_WEBBROWSER_OPEN = WM_USER + 1;

}  // namespace

CWebBrowser::CWebBrowser() = default;
CWebBrowser::~CWebBrowser() = default;

void CWebBrowser::Navigate(const std::string& address, const void*, const void*, const void*, const void*) {
    if (m_bNavigated) {
        os::OutputDebugString("CWebBrowser: already navigated, Navigate ignored\n");
        return;
    }
    if (!IsWindow()) {
        os::OutputDebugString("CWebBrowser: Navigate without a control\n");
        return;
    }
    m_bNavigated = true;
    std::string url, why;
    if (!MakeNoticeUrl(address, &url, &why)) {
        os::OutputDebugString("CWebBrowser: address refused, " + why + "\n");
        m_bRefused = true;
    } else {
        m_strPendingUrl = url;
    }
    // The caller places and shows the control right after this call; a refused address
    // takes it off again on the next turn, so what lies under it (the label) shows.
    PostMessage(WM_WEBBROWSER_OPEN);
}

LRESULT CWebBrowser::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_WEBBROWSER_OPEN) return CWnd::OnMessage(msg, wParam, lParam);
    if (m_bRefused) {
        ShowWindow(SW_HIDE);
        return 0;
    }
    if (m_strPendingUrl.empty() || m_pView) return 0;
    m_pView = MakeWebView(m_hWnd);
    if (!m_pView) {
        os::OutputDebugString("CWebBrowser: no web view on this platform\n");
        ShowWindow(SW_HIDE);
        return 0;
    }
    m_pView->Open(std::exchange(m_strPendingUrl, std::string()));
    return 0;
}

void CWebBrowser::OnDestroy() {
    // The view goes before the base class handles the destruction, as it was made on this window's
    // handle.
    m_pView.reset();
    m_strPendingUrl.clear();
    CWnd::OnDestroy();
}
