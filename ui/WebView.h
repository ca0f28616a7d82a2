#pragma once
// The web view behind the notice page's control: whatever shows a page in a native
// child window. The kernel places, shows and enables the native child; a view only
// opens its page in it. The application installs the factory of its platform's views
// (the WebKitGTK one on real windows, a recording one in tests); without one the
// control opens nothing.

#include <functional>
#include <memory>
#include <string>

#include "platform/gui/Messages.h"

class IWebView {
public:
    virtual ~IWebView() = default;
    // Opens `url` (an http or https address, already checked). Called once per view.
    virtual void Open(const std::string& url) = 0;
};

// Makes the view of native child `child`; may return null (no view on this platform).
using WebViewFactory = std::function<std::unique_ptr<IWebView>(gui::HWND child)>;

// Installs the factory and returns the previous one; UI thread.
WebViewFactory SetWebViewFactory(WebViewFactory factory);
// The view of `child` from the installed factory, or null.
std::unique_ptr<IWebView> MakeWebView(gui::HWND child);
