#pragma once
// The window kernel's seam for a command-line tool: message boxes become lines on
// stderr, progress messages posted to the tool's progress window reach a callback,
// and the developer trace is dropped. Installed for the object's lifetime.

#include <functional>
#include <string>

#include "platform/gui/Messages.h"
#include "platform/gui/ProgressWindow.h"
#include "platform/os/Trace.h"

namespace pack {

class CProgressBar;

class CConsoleMessages final : public gui::IMessageBackend, public gui::IProgressWindow {
public:
    using ProgressFn = std::function<void(gui::WPARAM done, gui::LPARAM total)>;
    using StatusFn = std::function<void(const std::string& text)>;

    // `bar` (may be null) is cleared before a box is printed, so the two never mix.
    explicit CConsoleMessages(CProgressBar* bar);
    ~CConsoleMessages() override;
    CConsoleMessages(const CConsoleMessages&) = delete;
    CConsoleMessages& operator=(const CConsoleMessages&) = delete;

    void OnProgress(ProgressFn fn) { m_onProgress = std::move(fn); }
    void OnStatus(StatusFn fn) { m_onStatus = std::move(fn); }
    // How many boxes were shown.
    int Boxes() const { return m_nBoxes; }

    // gui::IMessageBackend
    bool Post(gui::HWND wnd, gui::UINT msg, gui::WPARAM wParam, gui::LPARAM lParam) override;
    gui::LRESULT Send(gui::HWND wnd, gui::UINT msg, gui::WPARAM wParam,
                      gui::LPARAM lParam) override;
    int MessageBox(const std::string& text, const std::string& caption, gui::UINT type) override;

    // gui::IProgressWindow
    void SetStatusText(const std::string& text) override;
    void SetPercent(int) override {}
    void Close() override {}
    gui::HWND Handle() const override;

private:
    CProgressBar* m_pBar;
    gui::IMessageBackend* m_pPrevious;
    os::TraceSink m_previousTrace;
    ProgressFn m_onProgress;
    StatusFn m_onStatus;
    int m_nBoxes = 0;
};

}  // namespace pack
