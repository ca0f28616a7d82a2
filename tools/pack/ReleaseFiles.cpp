/*
 * Loads whole files into memory and decodes them as catalogues or text tables. RecognizeFile reads
 * just the leading string to tell the kinds apart; the parse functions then decode the same bytes
 * from the start with an archive of their own. LoadReleaseCatalogue chains these steps and adds
 * the version check between them. Failures return false with a message, and the path is added
 * where it is known.
 */
#include "tools/pack/ReleaseFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/Archive.h"
#include "formats/FileManager.h"
#include "formats/TextListManager.h"
#include "platform/os/ScopedFd.h"

namespace pack {

bool ReadLocalFile(const std::string& path, std::string& bytes, std::string& error) {
    os::CScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // If the open fails, fstat isn't called, so errno still belongs to the open.
    if (!fd.IsOpen() || fstat(fd.Get(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Opening a folder for reading succeeds, so it has to be caught here to get a clear message.
    if (S_ISDIR(st.st_mode)) {
        error = path + ": is a folder";
        return false;
    }
    std::string data;
    char buffer[65536];
    // Reads until end of file instead of relying on the reported size, so short reads and pipes
    // work too. A read interrupted by a signal is repeated.
    for (;;) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    // Assigned only at the end: after a failure the caller's bytes are unchanged.
    bytes = std::move(data);
    return true;
}

EFileKind RecognizeFile(std::string_view bytes, std::string& header) {
    CArchive ar(bytes);
    header = ar.ReadString();
    if (ar.Failed()) {
        header.clear();
        return EFileKind::Unknown;
    }
    if (header == CFileManager::kFullHeader || header == CFileManager::kShortHeader)
        return EFileKind::Catalogue;
    if (header == CTextListManager::kTableName) return EFileKind::TextTable;
    return EFileKind::Unknown;
}

bool ParseCatalogue(std::string_view bytes, CFileManager& catalogue, std::string& error) {
    std::string header;
    if (RecognizeFile(bytes, header) != EFileKind::Catalogue) {
        error = "not a catalogue";
        return false;
    }
    CArchive ar(bytes);
    // Decodes straight into the caller's object, which may be partly filled when this returns
    // false and must not be used then.
    catalogue.Serialize(ar);
    if (ar.Failed()) {
        error = "damaged catalogue: " + ar.Error();
        return false;
    }
    return true;
}

bool ParseTextTable(std::string_view bytes, CTextListManager& table, std::string& error) {
    // Doesn't call RecognizeFile first, unlike ParseCatalogue; a wrong kind is noticed only if
    // decoding makes the archive fail.
    CArchive ar(bytes);
    table.Serialize(ar);
    if (ar.Failed()) {
        error = "damaged text table: " + ar.Error();
        return false;
    }
    return true;
}

bool LoadReleaseCatalogue(const std::string& path, CFileManager& catalogue, std::string& error) {
    std::string bytes;
    if (!ReadLocalFile(path, bytes, error)) return false;
    std::string header;
    if (RecognizeFile(bytes, header) != EFileKind::Catalogue) {
        error = path + ": not a catalogue";
        return false;
    }
    // As the launcher's check: the short form is refused for version 2.0, and only
    // version 2.0 is accepted.
    CArchive head(bytes);
    // Skips the header string, as the version follows it.
    head.ReadString();
    uint32_t version = head.ReadDword();
    if (head.Failed() || header != CFileManager::kFullHeader || version != CFileManager::kVersion) {
        char text[64];
        // The major number is in the upper 16 bits: 0x00020000 prints as "2.0".
        std::snprintf(text, sizeof text, "version %u.%u", version >> 16, version & 0xFFFF);
        error = path + ": a launcher refuses this catalogue (" +
                (header == CFileManager::kFullHeader ? std::string(text) : "short form") +
                "; it takes the full form of version 2.0)";
        return false;
    }
    if (!ParseCatalogue(bytes, catalogue, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace pack
