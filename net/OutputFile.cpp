#include "net/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/os/FileSystem.h"
#include "platform/os/PermissionBits.h"
#include "platform/os/WriteAll.h"

namespace net {

COutputFile::~COutputFile() {
    Abandon();
}

bool COutputFile::CreateInPlace(const std::string& path) {
    Abandon();
    m_strTarget = os::FsPath(path);
    m_fd.Reset(::open(m_strTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    m_bFailed = false;
    return m_fd.IsOpen();
}

bool COutputFile::CreateReplacing(const std::string& path) {
    Abandon();
    m_strTarget = os::FsPath(path);
    if (m_strTarget.empty() || m_strTarget.back() == '/') return false;
    const size_t slash = m_strTarget.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : m_strTarget.substr(0, slash + 1);
    const std::string base =
        slash == std::string::npos ? m_strTarget : m_strTarget.substr(slash + 1);
    std::string temp = folder + "." + base + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    m_fd.Reset(mkostemp(name.data(), O_CLOEXEC));
    if (!m_fd.IsOpen()) return false;
    m_strTemp = name.data();
    // A new file gets the permissions a plain creation would give it; a replaced file
    // keeps its own.
    m_bFailed = ::fchmod(m_fd.Get(), os::ReplacementMode(m_strTarget, {})) != 0;
    return true;
}

bool COutputFile::Write(const char* data, size_t size) {
    if (!m_fd.IsOpen() || m_bFailed) return false;
    if (os::WriteAll(m_fd.Get(), data, size)) return true;
    m_bFailed = true;
    return false;
}

bool COutputFile::Commit() {
    if (!m_fd.IsOpen()) return false;
    bool ok = !m_bFailed;
    if (!m_strTemp.empty()) {
        ok = ok && ::fsync(m_fd.Get()) == 0;
    } else if (ok) {
        // A finished download (a package) is not needed on disk yet, but the sync that
        // later makes the extracted files durable would wait for all of its bytes at
        // once. Starting their write-back now lets it run beside the next download.
        (void)::sync_file_range(m_fd.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    ok = m_fd.Close() == 0 && ok;
    if (!m_strTemp.empty()) {
        ok = ok && ::rename(m_strTemp.c_str(), m_strTarget.c_str()) == 0;
        if (!ok) ::unlink(m_strTemp.c_str());
        m_strTemp.clear();
    }
    return ok;
}

void COutputFile::Abandon() {
    m_fd.Close();
    if (!m_strTemp.empty()) ::unlink(m_strTemp.c_str());
    m_strTemp.clear();
}

}  // namespace net
