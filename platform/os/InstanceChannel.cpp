#include "platform/os/InstanceChannel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "platform/os/WriteAll.h"

namespace os {
namespace {

// WM_ACTIVATE_INSTANCE travels as this text; the answer carries the property value 1.
// The request, then a space and the token when there is one, then a line end.
constexpr std::string_view kRequest = "ACTIVATE 0x40C";
constexpr std::string_view kAnswer = "LAUNCHER 1\n";

std::string Folder(const std::string& folder) {
    std::string f = folder.empty() ? CInstanceChannel::DefaultFolder() : folder;
    if (!f.empty() && f.back() != '/') f += '/';
    return f;
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int rc;
    do rc = poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & events);
}

// Reads until `expected.size()` bytes or a line end have come, or the time is up.
bool ReadExactly(int fd, std::string_view expected, int timeoutMs) {
    std::string got;
    while (got.size() < expected.size()) {
        if (!WaitFor(fd, POLLIN, timeoutMs)) return false;
        char buf[64];
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, expected.size() - got.size()));
        if (n <= 0) return false;
        got.append(buf, static_cast<size_t>(n));
        if (got.compare(0, got.size(), expected.substr(0, got.size())) != 0) return false;
    }
    return true;
}

bool IsTokenText(const std::string& token) {
    if (token.size() > CInstanceChannel::kMaxToken) return false;
    for (char c : token)
        if (c <= ' ' || c > '~') return false;
    return true;
}

// Reads the request line; its token ("" without one). False for anything else.
bool ReadRequest(int fd, int timeoutMs, std::string& token) {
    std::string line;
    const size_t limit = kRequest.size() + 1 + CInstanceChannel::kMaxToken + 1;
    while (line.empty() || line.back() != '\n') {
        if (line.size() >= limit || !WaitFor(fd, POLLIN, timeoutMs)) return false;
        char c;
        if (::read(fd, &c, 1) != 1) return false;
        line.push_back(c);
    }
    line.pop_back();
    if (line.compare(0, kRequest.size(), kRequest) != 0) return false;
    const std::string rest = line.substr(kRequest.size());
    if (rest.empty()) {
        token.clear();
        return true;
    }
    if (rest[0] != ' ' || !IsTokenText(rest.substr(1))) return false;
    token = rest.substr(1);
    return true;
}

}  // namespace

std::string CInstanceChannel::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return std::string(runtime) + "/";
    std::string folder = "/tmp/orvix-" + std::to_string(getuid()) + "/";
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

CInstanceChannel::CInstanceChannel(std::string name, std::string folder)
    : m_name(std::move(name)), m_folder(Folder(folder)) {}

CInstanceChannel::~CInstanceChannel() {
    // The name goes before the lock does (the lock closes with its member, after this
    // body), so that the next listener's socket is never the one removed here.
    if (m_listenFd.IsOpen()) {
        m_listenFd.Close();
        ::unlink((m_folder + m_name).c_str());
    }
}

bool CInstanceChannel::Listen() {
    if (m_listenFd.IsOpen()) return true;
    const std::string socketPath = m_folder + m_name;
    sockaddr_un addr;
    if (!MakeAddress(socketPath, addr)) return false;

    // A folder shared with other users would let them take the name first.
    struct stat st;
    if (::stat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_uid != getuid() && st.st_uid != 0) ||
        (st.st_uid != getuid() && !(st.st_mode & S_ISVTX)))
        return false;

    CScopedFd lock(::open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.IsOpen()) return false;
    if (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) return false;  // a live launcher holds it
    ::unlink(socketPath.c_str());  // left behind by a launcher that did not end cleanly
    CScopedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.IsOpen() ||
        ::bind(listener.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listener.Get(), 8) != 0)
        return false;
    m_lockFd = std::move(lock);
    m_listenFd = std::move(listener);
    return true;
}

bool CInstanceChannel::ServeOne(const std::function<void(const std::string& token)>& onActivate, int timeoutMs) {
    if (!m_listenFd.IsOpen() || !WaitFor(m_listenFd.Get(), POLLIN, timeoutMs)) return false;
    CScopedFd client(::accept4(m_listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    std::string token;
    if (!client.IsOpen() || !ReadRequest(client.Get(), timeoutMs, token)) return false;
    if (onActivate) onActivate(token);
    return SendAll(client.Get(), kAnswer);
}

bool CInstanceChannel::FindAndActivate(const std::string& name, const std::string& folder, int timeoutMs,
                                       const std::string& token) {
    sockaddr_un addr;
    if (!MakeAddress(Folder(folder) + name, addr)) return false;
    std::string request(kRequest);
    if (!token.empty() && IsTokenText(token)) request += " " + token;
    request += "\n";
    CScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.IsOpen() &&
           ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
           SendAll(fd.Get(), request) && ReadExactly(fd.Get(), kAnswer, timeoutMs);
}

}  // namespace os
