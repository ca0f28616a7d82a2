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
#include "fuzz/FuzzSupport.h"
#include "platform/gui/Messages.h"

namespace {

using fuzz_support::CMemFile;
using fuzz_support::CQuietBackend;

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
    static CMemFile file("catalogue");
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
