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

namespace os {
namespace {

// WM_ACTIVATE_INSTANCE travels as this text; the answer carries the property value 1.
constexpr std::string_view kRequest = "ACTIVATE 0x40C\n";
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

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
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
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink((m_folder + m_name).c_str());
    }
    if (m_lockFd >= 0) ::close(m_lockFd);  // releases the lock
}

bool CInstanceChannel::Listen() {
    if (m_listenFd >= 0) return true;
    const std::string socketPath = m_folder + m_name;
    sockaddr_un addr;
    if (!MakeAddress(socketPath, addr)) return false;

    // A folder shared with other users would let them take the name first.
    struct stat st;
    if (::stat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_uid != getuid() && st.st_uid != 0) ||
        (st.st_uid != getuid() && !(st.st_mode & S_ISVTX)))
        return false;

    int lockFd = ::open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return false;
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);  // a live launcher holds it
        return false;
    }
    ::unlink(socketPath.c_str());  // left behind by a launcher that did not end cleanly
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        if (fd >= 0) ::close(fd);
        ::close(lockFd);
        return false;
    }
    m_listenFd = fd;
    m_lockFd = lockFd;
    return true;
}

bool CInstanceChannel::ServeOne(const std::function<void()>& onActivate, int timeoutMs) {
    if (m_listenFd < 0 || !WaitFor(m_listenFd, POLLIN, timeoutMs)) return false;
    int client = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return false;
    bool ok = ReadExactly(client, kRequest, timeoutMs);
    if (ok) {
        if (onActivate) onActivate();
        ok = WriteAll(client, kAnswer);
    }
    ::close(client);
    return ok;
}

bool CInstanceChannel::FindAndActivate(const std::string& name, const std::string& folder,
                                       int timeoutMs) {
    sockaddr_un addr;
    if (!MakeAddress(Folder(folder) + name, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              WriteAll(fd, kRequest) && ReadExactly(fd, kAnswer, timeoutMs);
    ::close(fd);
    return ok;
}

}  // namespace os
