/*
 * Answers each request from the texts given to Put first, then from the files of the docroot, and
 * lets a fault set for the path override the result. Tests change the maps while Serve runs for
 * the peer's connections, so both sides take m_mutex. Serve copies what it needs under the lock
 * and sends after releasing it, so a stalled answer does not block the test.
 */
#include "tests/patch/FaultyWeb.h"

#include <filesystem>

#include "tests/support/TempDir.h"

namespace testing_support {

namespace {

// The length is a parameter of its own so that a faulty answer can announce more than it sends.
std::string Head(const std::string& status, size_t length) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(length) +
           "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
}

}  // namespace

CFaultyWeb::CFaultyWeb(std::string docroot)
    : m_strDocroot(std::move(docroot)), m_peer([this](CPeerConnection& c) { Serve(c); }) {}

std::string CFaultyWeb::Url() const {
    return "http://127.0.0.1:" + std::to_string(m_peer.Port());
}

void CFaultyWeb::Put(const std::string& path, std::string bytes) {
    std::lock_guard lock(m_mutex);
    m_put[path] = std::move(bytes);
}

void CFaultyWeb::SetFault(const std::string& path, Fault fault, int times) {
    std::lock_guard lock(m_mutex);
    m_faults[path] = {fault, times};
}

std::vector<std::chrono::steady_clock::time_point> CFaultyWeb::Requests(
    const std::string& path) const {
    std::lock_guard lock(m_mutex);
    auto it = m_requests.find(path);
    return it == m_requests.end() ? std::vector<std::chrono::steady_clock::time_point>{}
                                  : it->second;
}

void CFaultyWeb::Serve(CPeerConnection& c) {
    std::string head;
    if (!c.ReadRequestHead(head)) return;
    // "GET /path HTTP/1.1"
    const size_t from = head.find(' ');
    const size_t to = from == std::string::npos ? from : head.find(' ', from + 1);
    if (to == std::string::npos) return;
    const std::string path = head.substr(from + 1, to - from - 1);

    Fault fault = Fault::None;
    std::string body;
    bool found = false;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the outcome is known, so requests answered by a fault count too.
        m_requests[path].push_back(std::chrono::steady_clock::now());
        // With times = 2 the count goes 2, 1, 0 and the third request is served normally; a
        // negative count is not lowered and so does not run out.
        if (auto it = m_faults.find(path); it != m_faults.end() && it->second.second != 0) {
            fault = it->second.first;
            if (it->second.second > 0) --it->second.second;
        }
        if (auto it = m_put.find(path); it != m_put.end()) {
            body = it->second;
            found = true;
        }
    }
    if (!found && path.find("..") == std::string::npos) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(m_strDocroot + path.substr(1), ec)) {
            body = ReadText(m_strDocroot + path.substr(1));
            found = true;
        }
    }
    // A missing file gives 404 only when no fault is active: CutBody on an unknown path still
    // answers 200, with an empty body.
    if (fault == Fault::Status404 || (!found && fault == Fault::None)) {
        c.Send(Head("404 Not Found", 9) + "not found");
        return;
    }
    if (fault == Fault::Status500) {
        c.Send(Head("500 Internal Server Error", 5) + "error");
        return;
    }
    // A body of 10 bytes is announced as 11 and sent as 5; an empty one is announced as 1.
    if (fault == Fault::CutBody || fault == Fault::StallBody) {
        // At least one byte short, whatever the file's size.
        if (!c.Send(Head("200 OK", body.size() + 1) + body.substr(0, body.size() / 2))) return;
        if (fault == Fault::StallBody) c.Stall();
        return;  // the connection is closed after the script
    }
    c.Send(Head("200 OK", body.size()) + body);
}

}  // namespace testing_support
