#pragma once
// A message backend for tests and headless runs: records every posted and sent
// message and every message box, in the order they happened, from any thread, and
// answers boxes with OK. Installs itself for its lifetime.
//
// Fakes: no window exists; Send returns the value of the optional handler (0 without).

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/Messages.h"
#include "platform/gui/ProgressWindow.h"

namespace gui {

struct RecordedEvent {
    enum class Kind { Post, Send, Box, Status, Percent, Close };
    Kind kind;
    HWND wnd = nullptr;
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::string text;     // boxes and status texts: the text; percent: in wParam
    std::string caption;  // boxes: the caption
};

class CRecordingBackend final : public IMessageBackend {
public:
    CRecordingBackend();
    ~CRecordingBackend() override;
    CRecordingBackend(const CRecordingBackend&) = delete;
    CRecordingBackend& operator=(const CRecordingBackend&) = delete;

    // A distinct fake window handle.
    HWND NewWindow();

    // Called for every event as it is recorded (outside the lock), for example to
    // print it or to answer a sent message.
    void SetObserver(std::function<LRESULT(const RecordedEvent&)> observer);

    std::vector<RecordedEvent> Events() const;
    std::vector<std::string> Boxes() const;  // the texts of the boxes, in order
    void Clear();

    bool Post(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    int MessageBox(const std::string& text, const std::string& caption, UINT type) override;

    // Records an event that did not come through the message seam (the progress
    // window's calls), in the same order as the others.
    LRESULT Record(RecordedEvent event);

private:

    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
    std::function<LRESULT(const RecordedEvent&)> m_observer;
    uintptr_t m_nextWindow = 0x1000;
    IMessageBackend* m_previous = nullptr;
};

// A progress window that records its calls into a recording backend, so that status
// texts, percentages, posted progress and boxes can be asserted in one sequence.
class CRecordingProgressWindow final : public IProgressWindow {
public:
    explicit CRecordingProgressWindow(CRecordingBackend& backend)
        : m_backend(backend), m_wnd(backend.NewWindow()) {}
    void SetStatusText(const std::string& text) override;
    void SetPercent(int percent) override;
    void Close() override;
    HWND Handle() const override { return m_wnd; }
    // Kept apart from the backend's events, whose sequences tests compare whole.
    void SetScope(ProgressScope scope, uint64_t before, uint64_t all) override;
    struct Scope {
        ProgressScope scope;
        uint64_t before, all;
        size_t events;  // how many backend events came before it
        bool operator==(const Scope&) const = default;
    };
    std::vector<Scope> Scopes() const;

private:
    CRecordingBackend& m_backend;
    HWND m_wnd;
    mutable std::mutex m_scopeMutex;
    std::vector<Scope> m_scopes;
};

}  // namespace gui
