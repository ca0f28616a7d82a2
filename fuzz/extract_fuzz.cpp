// Extraction from a package file of arbitrary bytes. The first bytes of the input
// place three runs (a two-part file and a single one) and set the recorded sizes; the
// rest is the package. Nothing may crash or leak, and whatever the extraction reports,
// an installed file is complete: it has exactly its recorded size, and no temporary
// file is left beside it.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/FileManager.h"
#include "platform/gui/RecordingBackend.h"
#include "platform/os/LittleEndian.h"
#include "platform/os/Trace.h"

namespace {

constexpr size_t kHeader = 16;

const std::string& WorkFolder() {
    static const std::string folder = [] {
        char templ[] = "/tmp/orvix-extract-fuzz-XXXXXX";
        if (!mkdtemp(templ)) std::abort();
        return std::string(templ) + "/";
    }();
    return folder;
}

std::shared_ptr<CFileItem> Part(const char* folder, const char* name, uint16_t index, uint16_t more,
                                uint32_t offset, uint32_t length, uint32_t size) {
    auto item = std::make_shared<CFileItem>();
    item->m_bDirectory = 0;
    item->m_strFolder = folder;
    item->m_strName = name;
    item->m_strPackage = "pack.fix";
    item->m_wPartIndex = index;
    item->m_wMoreParts = more;
    item->m_dwPartOffset = offset;
    item->m_dwPartLength = length;
    item->m_dwFileSize = size;
    return item;
}

// An installed file must have its recorded size; a missing one is fine.
void CheckInstalled(const std::string& path, uint32_t size) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) != size) std::abort();
}

void CheckNoLeftovers(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != ".." && name[0] == '.') std::abort();
    }
    closedir(dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WorkFolder();  // made before the handler is registered, so it outlives it
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(WorkFolder(), ec);
    });
    os::SetTraceSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    const std::string game = WorkFolder() + "game/";
    const std::string temp = game + "_Temp/";
    std::error_code ec;
    std::filesystem::remove_all(game, ec);
    std::filesystem::create_directories(temp, ec);

    std::string package(reinterpret_cast<const char*>(data + kHeader), size - kHeader);
    {
        FILE* f = fopen((temp + "pack.fix").c_str(), "wb");
        if (!f) std::abort();
        fwrite(package.data(), 1, package.size(), f);
        fclose(f);
    }
    // Offsets and lengths mostly inside the package, so that the chunks get read.
    const uint32_t span = static_cast<uint32_t>(package.size()) + 1;
    auto offset = [&](int i) { return os::LoadLe16(data + 4 * i) % (span + 8); };
    auto length = [&](int i, uint32_t from) {
        return os::LoadLe16(data + 4 * i + 2) % (span + 8 - (from % (span + 8)));
    };
    const uint32_t sizeA = os::LoadLe16(data + 12) * 4u, sizeB = os::LoadLe16(data + 14) * 4u;

    CFileManager needed;
    uint32_t o0 = offset(0), o1 = offset(1), o2 = offset(2);
    needed.AddTail(Part("", "a.dat", 0, 1, o0, length(0, o0), sizeA));
    needed.AddTail(Part("data\\", "b.dat", 0, 0, o2, length(2, o2), sizeB));
    needed.AddTail(Part("", "A.DAT", 1, 0, o1, length(1, o1), sizeA));

    gui::CRecordingBackend backend;
    gui::CRecordingProgressWindow progress(backend);
    CFileManager done;
    int result = needed.Extract(temp, game, &done, &progress);

    CheckInstalled(game + "a.dat", sizeA);
    CheckInstalled(game + "data/b.dat", sizeB);
    CheckNoLeftovers(game);
    CheckNoLeftovers(game + "data/");
    if (result) {
        struct stat st;
        if (stat((game + "a.dat").c_str(), &st) != 0 || stat((game + "data/b.dat").c_str(), &st))
            std::abort();
        if (!backend.Boxes().empty() || done.GetCount() != 3) std::abort();
    }
    return 0;
}
