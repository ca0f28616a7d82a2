/*
 * Packs a stream of chunks into numbered package files of limited size and tells the caller where
 * each file's bytes went. For each file the caller runs BeginFile, AddChunk per chunk and EndFile,
 * and at the end Finish once. A package is opened on demand and stays open across files until the
 * next chunk would not fit; then m_closer flushes and renames it while the next one is written.
 * Unless m_bKeep is set, the destructor deletes what was written.
 */
#include "tools/pack/PackageWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/WriteAll.h"

namespace pack {
namespace {

// Written bytes are handed to the disk in steps of this size while the package grows,
// so that the flush when it is closed finds little left to do.
constexpr uint32_t kWritebackStep = 8u << 20;

}  // namespace

CPackageWriter::CPackageWriter(std::string folder, uint32_t packageSize)
    : m_strFolder(std::move(folder)), m_nPackageSize(packageSize) {}

CPackageWriter::~CPackageWriter() {
    m_fd.Close();
    std::string ignored;
    // The closer must be idle before the unlinks, or it could rename a temporary file after its
    // final name had been dealt with and leave it behind.
    m_closer.Wait(ignored);
    if (m_bKeep) return;
    for (const std::string& path : m_written) ::unlink(path.c_str());
}

// Takes the reason from errno, so call it before anything else can change that. The first message
// is kept.
bool CPackageWriter::Fail(const std::string& what) {
    if (m_strError.empty()) m_strError = what + ": " + std::strerror(errno);
    return false;
}

std::string CPackageWriter::TempName(size_t index) const {
    char name[32];
    std::snprintf(name, sizeof name, ".pack%04zu.partial", index + 1);
    return m_strFolder + name;
}

bool CPackageWriter::CloserFailed() {
    if (!m_closer.Failed()) return false;
    std::string error;
    // Fetches the error text, but also blocks until the packages already queued are closed.
    m_closer.Wait(error);
    if (m_strError.empty()) m_strError = error;
    return true;
}

bool CPackageWriter::OpenPackage() {
    if (CloserFailed()) return false;
    std::string path = TempName(m_packages.size());
    m_fd.Reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!m_fd.IsOpen()) return Fail(path);
    m_written.push_back(path);
    m_packages.push_back({});
    m_nWrittenBack = 0;
    m_nCrc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    return true;
}

bool CPackageWriter::ClosePackage() {
    if (!m_fd.IsOpen()) return true;
    CPackage& package = m_packages.back();
    char name[48];
    // The CRC-32 covers the whole package, so the name is known only now: the third package with
    // CRC 0xab12 becomes pack0003_0000ab12.fix.
    std::snprintf(name, sizeof name, "pack%04zu_%08x.fix", m_packages.size(), m_nCrc);
    package.m_strName = name;
    std::string path = m_strFolder + name;
    // Both names, for the clean-up: the closer may not have renamed it yet.
    std::string temp = m_written.back();
    m_written.push_back(path);
    // The move must leave m_fd closed: that is how AddChunk knows to open the next package.
    m_closer.Close(std::move(m_fd), std::move(temp), std::move(path));
    return !CloserFailed();
}

void CPackageWriter::BeginFile() {
    m_parts.clear();
    m_bPartOpen = false;
}

bool CPackageWriter::AddChunk(const uint8_t* data, size_t size, uint32_t crc) {
    if (size > m_nPackageSize) {
        errno = EFBIG;
        return Fail("a chunk of " + std::to_string(size) + " bytes does not fit in a package");
    }
    // Chunks are never split. With a limit of 100 and 90 bytes written, a chunk of 10 still fits,
    // while one of 20 closes the package and starts a new part in the next.
    if (m_fd.IsOpen() && m_packages.back().m_nSize + size > m_nPackageSize) {
        if (!ClosePackage()) return false;
        m_bPartOpen = false;
    }
    if (!m_fd.IsOpen() && !OpenPackage()) return false;
    CPackage& package = m_packages.back();
    if (!m_bPartOpen) {
        // A part is one unbroken run of the file within one package: package index from 0, start
        // offset, and a length that grows with each chunk below.
        m_parts.push_back({static_cast<uint32_t>(m_packages.size() - 1), package.m_nSize, 0});
        m_bPartOpen = true;
    }
    if (!os::WriteAll(m_fd.Get(), data, size)) return Fail(m_written.back());
    // Joins the caller's CRC of the chunk to the package's without reading the data again, so crc
    // must belong to exactly these bytes.
    m_nCrc = static_cast<uint32_t>(crc32_combine(m_nCrc, crc, static_cast<z_off_t>(size)));
    package.m_nSize += static_cast<uint32_t>(size);
    if (package.m_nSize - m_nWrittenBack >= kWritebackStep) {
        // Starts the writeback without waiting for it; the final fsync reports errors.
        ::sync_file_range(m_fd.Get(), m_nWrittenBack, package.m_nSize - m_nWrittenBack,
                          SYNC_FILE_RANGE_WRITE);
        m_nWrittenBack = package.m_nSize;
    }
    m_parts.back().m_nLength += static_cast<uint32_t>(size);
    return true;
}

bool CPackageWriter::EndFile(std::vector<CPart>& parts) {
    // A file without chunks still gets one part of length 0, even if a package has to be opened
    // for it.
    if (m_parts.empty()) {
        if (!m_fd.IsOpen() && !OpenPackage()) return false;
        m_parts.push_back(
            {static_cast<uint32_t>(m_packages.size() - 1), m_packages.back().m_nSize, 0});
    }
    parts = std::move(m_parts);
    m_parts.clear();
    m_bPartOpen = false;
    return true;
}

bool CPackageWriter::Finish() {
    if (!ClosePackage()) return false;
    std::string error;
    // ClosePackage reports only failures seen so far; the last package may still be flushing, so
    // the result is known after this wait.
    if (!m_closer.Wait(error)) {
        if (m_strError.empty()) m_strError = error;
        return false;
    }
    // The renames are in the folder: flush it too.
    os::CScopedFd dir(::open(m_strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen() || ::fsync(dir.Get()) != 0) return Fail(m_strFolder);
    return true;
}

}  // namespace pack
