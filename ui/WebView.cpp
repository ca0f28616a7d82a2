/*
 * Keeps one process-wide web view factory in a function-local static, empty until installed;
 * MakeWebView then returns null.
 */
#include "ui/WebView.h"

#include <utility>

namespace {

WebViewFactory& Factory() {
    static WebViewFactory factory;
    return factory;
}

}  // namespace

WebViewFactory SetWebViewFactory(WebViewFactory factory) { return std::exchange(Factory(), std::move(factory)); }

std::unique_ptr<IWebView> MakeWebView(gui::HWND child) {
    return Factory() ? Factory()(child) : nullptr;
}
