#include "platform/gui/RecordingBackend.h"

namespace gui {

CRecordingBackend::CRecordingBackend() { m_previous = SetMessageBackend(this); }

CRecordingBackend::~CRecordingBackend() { SetMessageBackend(m_previous); }

HWND CRecordingBackend::NewWindow() {
    std::lock_guard lock(m_mutex);
    // Handles are only distinct numbers: counting from 0x1000, the first call gives 0x1010 and the
    // second 0x1020.
    m_nextWindow += 0x10;
    return reinterpret_cast<HWND>(m_nextWindow);
}

void CRecordingBackend::SetObserver(std::function<LRESULT(const RecordedEvent&)> observer) {
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

std::vector<RecordedEvent> CRecordingBackend::Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<std::string> CRecordingBackend::Boxes() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> boxes;
    for (const RecordedEvent& e : m_events)
        if (e.kind == RecordedEvent::Kind::Box) boxes.push_back(e.text);
    return boxes;
}

void CRecordingBackend::Clear() {
    std::lock_guard lock(m_mutex);
    m_events.clear();
}

LRESULT CRecordingBackend::Record(RecordedEvent event) {
    std::function<LRESULT(const RecordedEvent&)> observer;
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(event);
        // Copied under the lock but called after its release: the mutex is not recursive, so an
        // observer that calls Events or Clear would otherwise deadlock. A concurrent SetObserver
        // cannot destroy the copy during the call.
        observer = m_observer;
    }
    return observer ? observer(event) : 0;
}

bool CRecordingBackend::Post(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Record({RecordedEvent::Kind::Post, wnd, msg, wParam, lParam, {}, {}});
    return true;
}

LRESULT CRecordingBackend::Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return Record({RecordedEvent::Kind::Send, wnd, msg, wParam, lParam, {}, {}});
}

int CRecordingBackend::MessageBox(const std::string& text, const std::string& caption, UINT) {
    Record({RecordedEvent::Kind::Box, nullptr, 0, 0, 0, text, caption});
    return IDOK;
}

void CRecordingProgressWindow::SetStatusText(const std::string& text) {
    m_backend.Record({RecordedEvent::Kind::Status, m_wnd, 0, 0, 0, text, {}});
}

void CRecordingProgressWindow::SetPercent(int percent) {
    m_backend.Record({RecordedEvent::Kind::Percent, m_wnd, 0, static_cast<WPARAM>(percent), 0, {}, {}});
}

void CRecordingProgressWindow::Close() {
    m_backend.Record({RecordedEvent::Kind::Close, m_wnd, 0, 0, 0, {}, {}});
}

void CRecordingProgressWindow::SetScope(ProgressScope scope, uint64_t before, uint64_t all) {
    const size_t events = m_backend.Events().size();
    std::lock_guard lock(m_scopeMutex);
    m_scopes.push_back({scope, before, all, events});
}

std::vector<CRecordingProgressWindow::Scope> CRecordingProgressWindow::Scopes() const {
    std::lock_guard lock(m_scopeMutex);
    return m_scopes;
}

}  // namespace gui
