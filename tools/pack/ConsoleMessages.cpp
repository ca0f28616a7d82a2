#include "tools/pack/ConsoleMessages.h"

#include <cstdio>

#include "tools/pack/ProgressBar.h"

namespace pack {
namespace {

// The box's text without its trailing line breaks; control bytes of names from a
// catalogue are escaped, so that they cannot drive the terminal.
std::string ShownText(const std::string& text) {
    std::string shown;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", u);
            shown += esc;
        } else {
            shown += c;
        }
    }
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown;
}

}  // namespace

CConsoleMessages::CConsoleMessages(CProgressBar* bar)
    : m_pBar(bar),
      m_pPrevious(gui::SetMessageBackend(this)),
      m_previousTrace(os::SetTraceSink([](const std::string&) {})) {}

CConsoleMessages::~CConsoleMessages() {
    gui::SetMessageBackend(m_pPrevious);
    os::SetTraceSink(std::move(m_previousTrace));
}

gui::HWND CConsoleMessages::Handle() const {
    // Any non-null handle that names this object; it is only compared, never used.
    return reinterpret_cast<gui::HWND>(const_cast<CConsoleMessages*>(this));
}

bool CConsoleMessages::Post(gui::HWND wnd, gui::UINT msg, gui::WPARAM wParam, gui::LPARAM lParam) {
    if (wnd == Handle() && msg == gui::WM_UPDATE_PROGRESS && m_onProgress)
        m_onProgress(wParam, lParam);
    return true;
}

gui::LRESULT CConsoleMessages::Send(gui::HWND, gui::UINT, gui::WPARAM, gui::LPARAM) {
    return 0;
}

int CConsoleMessages::MessageBox(const std::string& text, const std::string&, gui::UINT) {
    if (m_pBar) m_pBar->Finish();
    std::string shown = ShownText(text);
    std::fprintf(stderr, "orvix-pack: %s\n", shown.c_str());
    std::fflush(stderr);
    ++m_nBoxes;
    return gui::IDOK;
}

void CConsoleMessages::SetStatusText(const std::string& text) {
    if (m_onStatus) m_onStatus(text);
}

}  // namespace pack
