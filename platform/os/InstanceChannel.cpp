#include "platform/os/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/os/WriteAll.h"

namespace os {
namespace {

using Clock = CActivationRequest::Clock;

// WM_ACTIVATE_INSTANCE travels as this text; the answer carries the property value 1.
// The request, then a space and the token when there is one, then a line end.
constexpr std::string_view kRequest = "ACTIVATE 0x40C";
constexpr std::string_view kAnswer = "LAUNCHER 1\n";
constexpr size_t kRequestLimit = kRequest.size() + 1 + CInstanceChannel::kMaxToken + 1;

void Say(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// A folder the user chose ($XDG_RUNTIME_DIR, or one given): theirs, or root's with the
// sticky bit, so that nobody else can take the name first.
std::string CheckedChosenFolder(const std::string& folder, std::string* why) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Say(why, "\"" + folder + "\" is not a folder");
        return {};
    }
    if (st.st_uid != getuid() && (st.st_uid != 0 || !(st.st_mode & S_ISVTX))) {
        Say(why, "the folder \"" + folder + "\" is shared with other users");
        return {};
    }
    return WithSlash(folder);
}

// The channel's folder, ending in "/"; "" with the reason when it cannot be trusted.
std::string ResolveFolder(const std::string& given, std::string* why) {
    return given.empty() ? CInstanceChannel::DefaultFolder(why) : CheckedChosenFolder(given, why);
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Whether the other end of a connected socket runs as this user.
bool PeerIsThisUser(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && size == sizeof cred &&
           cred.uid == getuid();
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    int rc;
    do rc = poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & events);
}

// Reads until `expected.size()` bytes or a line end have come, within `timeoutMs` in all.
bool ReadExactly(int fd, std::string_view expected, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string got;
    while (got.size() < expected.size()) {
        if (!WaitFor(fd, POLLIN, MillisecondsUntil(deadline))) return false;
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

// The request line without its line end: its token ("" without one). False for
// anything else.
bool ParseRequest(const std::string& line, std::string& token) {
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

CActivationRequest::CActivationRequest(CScopedFd fd)
    : m_fd(std::move(fd)), m_deadline(Clock::now() + kReadTime) {}

CActivationRequest::State CActivationRequest::Read() {
    if (!m_fd.IsOpen() || Clock::now() >= m_deadline) return State::Refused;
    for (;;) {
        char buf[kRequestLimit];
        const ssize_t n = ::recv(m_fd.Get(), buf, kRequestLimit - m_line.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return State::Reading;
        if (n <= 0) return State::Refused;  // gone before the line was complete
        m_line.append(buf, static_cast<size_t>(n));
        const size_t end = m_line.find('\n');
        if (end != std::string::npos) {
            // Nothing may follow the line: the asking launcher waits for the answer.
            if (end + 1 != m_line.size()) return State::Refused;
            m_line.pop_back();
            return ParseRequest(m_line, m_token) ? State::Complete : State::Refused;
        }
        if (m_line.size() >= kRequestLimit) return State::Refused;
    }
}

bool CActivationRequest::Answer() {
    return m_fd.IsOpen() && SendAll(m_fd.Get(), kAnswer);
}

std::string CInstanceChannel::DefaultFolder(std::string* why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return CheckedChosenFolder(runtime, why);

    // In the shared /tmp another user may have made this name first, as a folder of
    // theirs or a link: only a real folder of this user's, closed to others, will do.
    const std::string folder = "/tmp/orvix-" + std::to_string(getuid());
    if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);  // whatever the umask
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
        Say(why, "cannot make the folder \"" + folder + "\": " + std::strerror(errno));
        return {};
    }
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    if (S_ISLNK(st.st_mode))
        Say(why, "\"" + folder + "\" is a symbolic link");
    else if (!S_ISDIR(st.st_mode))
        Say(why, "\"" + folder + "\" is not a folder");
    else if (st.st_uid != getuid())
        Say(why, "the folder \"" + folder + "\" belongs to another user");
    else if ((st.st_mode & 07777) != 0700)
        Say(why, "the folder \"" + folder + "\" has mode " + mode + ", not 0700");
    else
        return folder + "/";
    return {};
}

CInstanceChannel::CInstanceChannel(std::string name, std::string folder)
    : m_name(std::move(name)), m_folder(std::move(folder)) {}

CInstanceChannel::~CInstanceChannel() {
    // The name goes before the lock does (the lock closes with its member, after this
    // body), so that the next listener's socket is never the one removed here.
    if (m_listenFd.IsOpen()) {
        m_listenFd.Close();
        ::unlink(m_socketPath.c_str());
    }
}

CInstanceChannel::ListenResult CInstanceChannel::Listen(std::string* why) {
    if (m_listenFd.IsOpen()) return ListenResult::Listening;
    const std::string folder = ResolveFolder(m_folder, why);
    if (folder.empty()) return ListenResult::Unavailable;
    const std::string socketPath = folder + m_name;
    sockaddr_un addr;
    if (!MakeAddress(socketPath, addr)) {
        Say(why, "the path \"" + socketPath + "\" is too long for a socket");
        return ListenResult::Unavailable;
    }
    const auto failed = [&](const std::string& what) {
        Say(why, "cannot " + what + " \"" + socketPath + "\": " + std::strerror(errno));
        return ListenResult::Unavailable;
    };

    CScopedFd lock(
        ::open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock.IsOpen()) return failed("open the lock file of");
    if (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return ListenResult::Taken;  // a live launcher holds it
        return failed("lock");
    }
    ::unlink(socketPath.c_str());  // left behind by a launcher that did not end cleanly
    CScopedFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.IsOpen()) return failed("make a socket for");
    if (::bind(listener.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return failed("bind");
    if (::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listener.Get(), 8) != 0) {
        const int error = errno;
        ::unlink(socketPath.c_str());
        errno = error;
        return failed("listen on");
    }
    m_socketPath = socketPath;
    m_lockFd = std::move(lock);
    m_listenFd = std::move(listener);
    return ListenResult::Listening;
}

std::unique_ptr<CActivationRequest> CInstanceChannel::Accept() {
    if (!m_listenFd.IsOpen()) return nullptr;
    CScopedFd client(::accept4(m_listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!client.IsOpen() || !PeerIsThisUser(client.Get())) return nullptr;
    return std::make_unique<CActivationRequest>(std::move(client));
}

bool CInstanceChannel::ServeOne(const std::function<void(const std::string& token)>& onActivate,
                                int timeoutMs) {
    if (!m_listenFd.IsOpen() || !WaitFor(m_listenFd.Get(), POLLIN, timeoutMs)) return false;
    std::unique_ptr<CActivationRequest> request = Accept();
    if (!request) return false;
    for (;;) {
        switch (request->Read()) {
            case CActivationRequest::State::Complete:
                if (onActivate) onActivate(request->Token());
                return request->Answer();
            case CActivationRequest::State::Refused:
                return false;
            case CActivationRequest::State::Reading:
                if (!WaitFor(request->Fd(), POLLIN, MillisecondsUntil(request->Deadline())))
                    return false;
                break;
        }
    }
}

bool CInstanceChannel::FindAndActivate(const std::string& name, const std::string& folder,
                                       int timeoutMs, const std::string& token) {
    const std::string resolved = ResolveFolder(folder, nullptr);
    sockaddr_un addr;
    if (resolved.empty() || !MakeAddress(resolved + name, addr)) return false;
    std::string request(kRequest);
    if (!token.empty() && IsTokenText(token)) request += " " + token;
    request += "\n";
    CScopedFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Another user's listener gets nothing from us, not even the start-up id.
    return fd.IsOpen() &&
           ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
           PeerIsThisUser(fd.Get()) && SendAll(fd.Get(), request) &&
           ReadExactly(fd.Get(), kAnswer, timeoutMs);
}

}  // namespace os
