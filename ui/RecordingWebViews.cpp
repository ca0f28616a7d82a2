/*
 * Replaces the web view factory for the lifetime of a CRecordingWebViews. The factory captures
 * this, so the destructor must put the previous one back.
 */
#include "ui/RecordingWebViews.h"

#include <utility>

namespace {

class CRecordingWebView final : public IWebView {
public:
    CRecordingWebView(gui::HWND child, std::shared_ptr<std::vector<CRecordingWebViews::Open>> opens)
        : m_child(child), m_opens(std::move(opens)) {}
    void Open(const std::string& url) override { m_opens->push_back({m_child, url}); }

private:
    gui::HWND m_child;
    // Shared with the recorder, so a view that outlives it can still write.
    std::shared_ptr<std::vector<CRecordingWebViews::Open>> m_opens;
};

}  // namespace

CRecordingWebViews::CRecordingWebViews() {
    m_previous = SetWebViewFactory([this](gui::HWND child) -> std::unique_ptr<IWebView> {
        ++m_nViews;
        return std::make_unique<CRecordingWebView>(child, m_opens);
    });
}

CRecordingWebViews::~CRecordingWebViews() { SetWebViewFactory(std::move(m_previous)); }
