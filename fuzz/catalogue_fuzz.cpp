// The catalogue's Load over arbitrary bytes. Nothing may crash or leak; a failed load
// must leave the catalogue exactly as it was; a catalogue that loads must write out and
// read back to the same bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/Archive.h"
#include "formats/FileManager.h"
#include "platform/gui/Messages.h"

namespace {

class CQuietBackend final : public gui::IMessageBackend {
public:
    bool Post(gui::HWND, gui::UINT, gui::WPARAM, gui::LPARAM) override { return true; }
    gui::LRESULT Send(gui::HWND, gui::UINT, gui::WPARAM, gui::LPARAM) override { return 0; }
    int MessageBox(const std::string&, const std::string&, gui::UINT) override { return gui::IDOK; }
};

// A file in memory, reached through its /proc path as Load reaches any file.
class CMemFile {
public:
    CMemFile()
        : m_fd(memfd_create("catalogue", 0)), m_path("/proc/self/fd/" + std::to_string(m_fd)) {}
    ~CMemFile() { ::close(m_fd); }
    const std::string& Write(const void* data, size_t size) {
        if (ftruncate(m_fd, 0) != 0 || pwrite(m_fd, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
        return m_path;
    }

private:
    int m_fd;
    std::string m_path;
};

std::string Bytes(CFileManager& catalogue) {
    std::string out;
    CArchive ar(&out);
    catalogue.Serialize(ar);
    if (!ar.Close()) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CQuietBackend backend;
    static CMemFile file;
    gui::SetMessageBackend(&backend);

    const std::string& path = file.Write(data, size);
    CFileManager probe;
    probe.CheckFile(path, CFileManager::kVersion);

    CFileManager catalogue;
    catalogue.m_compressList.AddTail(std::make_shared<CCompressItem>());
    catalogue.AddTail(std::make_shared<CFileItem>());
    const std::string before = Bytes(catalogue);
    if (!catalogue.Load(path)) {
        if (Bytes(catalogue) != before) std::abort();
        return 0;
    }
    if (catalogue.m_strHeader != CFileManager::kFullHeader &&
        catalogue.m_strHeader != CFileManager::kShortHeader)
        return 0;  // an unknown head reads no lists

    catalogue.m_strHeader = CFileManager::kFullHeader;
    const std::string once = Bytes(catalogue);
    CFileManager again;
    if (!again.Load(file.Write(once.data(), once.size()))) std::abort();
    if (Bytes(again) != once) std::abort();
    return 0;
}
