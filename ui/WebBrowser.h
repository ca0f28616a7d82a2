#pragma once
// The notice page's control: the native child window that shows one web page. The
// control is the caller's (bound with DDX_Control or SubclassDlgItem, or created as a
// WindowKind::NativeChild window); where it sits and whether it shows is the caller's
// too, through the usual window calls. Navigate opens a page once: the address is
// checked first (ui/NoticeUrl.h), and the web view is made from the installed factory
// (ui/WebView.h) on the next turn of the loop, so that a caller starting up is not
// held up by it.

#include <memory>
#include <string>

#include "platform/gui/Wnd.h"
#include "ui/WebView.h"

class CWebBrowser : public gui::CWnd {
public:
    CWebBrowser();
    ~CWebBrowser() override;

    // Opens `address` (publisher's code page) in the control. Only the first call does
    // anything; an address that is not http or https opens nothing and keeps the control
    // hidden, as does a platform without a web view. The flags, target
    // frame, post data and headers are always null and not used.
    void Navigate(const std::string& address, const void* flags = nullptr, const void* targetFrameName = nullptr,
                  const void* postData = nullptr, const void* headers = nullptr);

protected:
    gui::LRESULT OnMessage(gui::UINT msg, gui::WPARAM wParam, gui::LPARAM lParam) override;
    void OnDestroy() override;

private:
    bool m_bNavigated = false;
    bool m_bRefused = false;  // the address was refused: the control stays off
    std::string m_strPendingUrl;
    std::unique_ptr<IWebView> m_pView;
};
