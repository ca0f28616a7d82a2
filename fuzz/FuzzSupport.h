#pragma once
// What the fuzz targets that load files share: a message backend that answers every
// box silently, and a file in memory that Load reaches through its /proc path.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/gui/Messages.h"
#include "platform/os/ScopedFd.h"

namespace fuzz_support {

class CQuietBackend final : public gui::IMessageBackend {
public:
    bool Post(gui::HWND, gui::UINT, gui::WPARAM, gui::LPARAM) override { return true; }
    gui::LRESULT Send(gui::HWND, gui::UINT, gui::WPARAM, gui::LPARAM) override { return 0; }
    int MessageBox(const std::string&, const std::string&, gui::UINT) override { return gui::IDOK; }
};

class CMemFile {
public:
    explicit CMemFile(const char* name)
        : m_fd(memfd_create(name, 0)), m_path("/proc/self/fd/" + std::to_string(m_fd.Get())) {}

    // Replaces the file's bytes; returns its path.
    const std::string& Write(const void* data, size_t size) {
        if (ftruncate(m_fd.Get(), 0) != 0 ||
            pwrite(m_fd.Get(), data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
        return m_path;
    }

private:
    os::CScopedFd m_fd;
    std::string m_path;
};

}  // namespace fuzz_support
