#pragma once
// Small helpers shared by the transfer tests.

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/RecordingBackend.h"
#include "platform/os/Trace.h"

namespace testing_support {

// The (done, total) pairs of the progress messages posted to `wnd`, in order.
inline std::vector<std::pair<uint64_t, uint64_t>> Progress(const gui::CRecordingBackend& backend,
                                                           gui::HWND wnd) {
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (const gui::RecordedEvent& e : backend.Events())
        if (e.kind == gui::RecordedEvent::Kind::Post && e.wnd == wnd &&
            e.msg == gui::WM_UPDATE_PROGRESS)
            out.emplace_back(e.wParam, static_cast<uint64_t>(e.lParam));
    return out;
}

// Collects the debug trace for its lifetime.
class CTraceCapture {
public:
    CTraceCapture() {
        m_previous = os::SetTraceSink([this](const std::string& t) { m_traces.push_back(t); });
    }
    ~CTraceCapture() { os::SetTraceSink(m_previous); }
    const std::vector<std::string>& Traces() const { return m_traces; }

private:
    os::TraceSink m_previous;
    std::vector<std::string> m_traces;
};

// Makes writes past `bytes` fail as on a full disk, for its lifetime.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// Bytes that tell their offsets apart (a shifted or repeated block shows).
inline std::string Pattern(size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

}  // namespace testing_support
