#pragma once
// What the patch engine and the comparison need of the progress dialog: its status
// text, its percentage, closing it, and the window that receives the posted
// WM_UPDATE_PROGRESS messages. The progress dialog implements it; tests use
// CRecordingProgressWindow.

#include <string>

#include "platform/gui/Messages.h"

namespace gui {

class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    // Callable from any thread.
    virtual void SetStatusText(const std::string& text) = 0;
    // Called on the UI thread; 0 also shows the dialog.
    virtual void SetPercent(int percent) = 0;
    // Callable from any thread.
    virtual void Close() = 0;
    // The window that receives WM_UPDATE_PROGRESS.
    virtual HWND Handle() const = 0;
};

// A progress window that shows nothing, for callers that need none (benchmarks, tools).
class CNullProgressWindow final : public IProgressWindow {
public:
    void SetStatusText(const std::string&) override {}
    void SetPercent(int) override {}
    void Close() override {}
    HWND Handle() const override { return nullptr; }
};

}  // namespace gui
