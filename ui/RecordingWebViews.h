#pragma once
// The web view of headless tests: it shows nothing and records which native child
// opened which address, in order, in a journal shared by every view it made. Where
// the child sits and whether it shows is in the headless backend's log.

#include <memory>
#include <string>
#include <vector>

#include "ui/WebView.h"

class CRecordingWebViews {
public:
    struct Open {
        gui::HWND child;
        std::string url;
    };

    // Installs itself as the factory; the previous factory comes back with the object.
    CRecordingWebViews();
    ~CRecordingWebViews();
    CRecordingWebViews(const CRecordingWebViews&) = delete;
    CRecordingWebViews& operator=(const CRecordingWebViews&) = delete;

    const std::vector<Open>& Opens() const { return *m_opens; }
    int ViewsMade() const { return m_nViews; }

private:
    std::shared_ptr<std::vector<Open>> m_opens = std::make_shared<std::vector<Open>>();
    int m_nViews = 0;
    WebViewFactory m_previous;
};
