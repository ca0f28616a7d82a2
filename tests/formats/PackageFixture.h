#pragma once
// Builders for catalogue entries and package files in tests: chunks laid out as the
// package format has them (compressed length, decompressed length, zlib stream).

#include <cstdint>
#include <memory>
#include <string>

#include "formats/CompressItem.h"
#include "formats/FileItem.h"

namespace testing_support {

std::string Le32(uint32_t value);
// One chunk of `data`, compressed at `level`.
std::string Chunk(const std::string& data, int level = 6);
// A chunk with the given header and stream bytes, as damaged as the test needs.
std::string RawChunk(uint32_t stored, uint32_t original, const std::string& stream);
// A zlib stream of `data` that needs a preset dictionary to decode.
std::string DictionaryStream(const std::string& data);

// A package file under construction: runs appended back to back.
struct CPackage {
    std::string bytes;
    struct Run {
        uint32_t offset;
        uint32_t length;
    };
    // `data` cut into chunks of at most `chunkSize` bytes.
    Run Add(const std::string& data, size_t chunkSize = 102400);
    Run AddRaw(const std::string& chunks);
};

std::shared_ptr<CFileItem> FileEntry(const std::string& folder, const std::string& name,
                                     const std::string& package, CPackage::Run run,
                                     uint32_t fileSize, uint16_t partIndex = 0,
                                     uint16_t moreParts = 0);
std::shared_ptr<CFileItem> FolderEntry(const std::string& folder, const std::string& name);
std::shared_ptr<CCompressItem> PackageEntry(const std::string& folder, const std::string& name,
                                            uint32_t size);

}  // namespace testing_support
