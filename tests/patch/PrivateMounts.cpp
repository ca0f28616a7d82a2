/*
 * Gives the test process mounts of its own: a private namespace, a small tmpfs and read-only
 * binds. EnterPrivateMounts must succeed before the two classes are used, or their mounts would be
 * seen outside the process. Each object remembers whether its mount was made, so one that failed
 * unmounts nothing.
 */
#include "tests/patch/PrivateMounts.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A resolver address in the private network, where nothing answers: every lookup of a
// name that /etc/hosts does not know fails at once.
constexpr const char* kResolverText = "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n";

std::string SizeOption(uint64_t bytes) {
    return "size=" + std::to_string(bytes);
}

}  // namespace

bool EnterPrivateMounts() {
    if (unshare(CLONE_NEWNS) != 0) return false;
    // A new namespace can still share mount events with the old one; making the whole tree private
    // stops that.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    char path[] = "/tmp/orvix-resolv-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    const std::string text = kResolverText;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    // The mount keeps the file's contents reachable after its name is gone.
    const bool bound = written && mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    unlink(path);
    return bound;
}

CSmallDisk::CSmallDisk(const std::string& folder, uint64_t bytes) : m_strFolder(folder) {
    m_bMounted = mount("orvix-small-disk", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                       (SizeOption(bytes) + ",mode=0755").c_str()) == 0;
}

CSmallDisk::~CSmallDisk() {
    // MNT_DETACH takes the folder away even while files on it are open.
    if (m_bMounted) umount2(m_strFolder.c_str(), MNT_DETACH);
}

uint64_t CSmallDisk::Free() const {
    struct statvfs st;
    if (statvfs(m_strFolder.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
}

bool CSmallDisk::Resize(uint64_t bytes) {
    return m_bMounted && mount(nullptr, m_strFolder.c_str(), nullptr,
                               MS_REMOUNT | MS_NOSUID | MS_NODEV, SizeOption(bytes).c_str()) == 0;
}

CReadOnlyMount::CReadOnlyMount(const std::string& path) : m_strPath(path) {
    if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    m_bMounted = true;
    // A bind becomes read-only in a second, remount step. If that is refused, the writable bind is
    // undone and IsUp gives false.
    if (mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        Release();
}

// Clearing the flag makes a second call, such as the destructor's, do nothing.
void CReadOnlyMount::Release() {
    if (m_bMounted) umount2(m_strPath.c_str(), MNT_DETACH);
    m_bMounted = false;
}
