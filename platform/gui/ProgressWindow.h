#pragma once
// What the patch engine and the comparison need of the progress dialog: its status
// text, its percentage, closing it, and the window that receives the posted
// WM_UPDATE_PROGRESS messages. The progress dialog implements it; tests use
// CRecordingProgressWindow.

#include <cstdint>
#include <string>

#include "platform/gui/Messages.h"

namespace gui {

// What the WM_UPDATE_PROGRESS messages that follow count, for the dialog's line of
// figures under its status text.
enum class ProgressScope : uint8_t {
    None,   // nothing the line shows
    Files,  // entries of the installation checked, of all of them
    Bytes,  // bytes of one transfer among several: `before` of `all` came before it
};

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
    // Callable from any thread; takes effect in order with the progress messages the
    // same thread posts after it.
    virtual void SetScope(ProgressScope scope, uint64_t before = 0, uint64_t all = 0) {
        (void)scope, (void)before, (void)all;
    }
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
