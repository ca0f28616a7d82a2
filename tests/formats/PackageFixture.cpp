/*
 * Builds package bytes in memory together with the catalogue entries that point into them.
 * CPackage::Add cuts data into pieces, Chunk compresses each one, RawChunk puts the two lengths in
 * front, and AddRaw appends the result. The Run that comes back holds the offset and length which
 * FileEntry copies into an entry, so the data must be added before its entry is made. Tests that
 * need damaged data can enter at RawChunk or AddRaw.
 */
#include "tests/formats/PackageFixture.h"

#include <zlib.h>

#include <stdexcept>

namespace testing_support {

// Shifts give the low byte first on any machine: 0x12345678 becomes 78 56 34 12.
std::string Le32(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (8 * i));
    return out;
}

std::string Chunk(const std::string& data, int level) {
    // compressBound gives the worst case, so the buffer suffices; compress2 then puts the real
    // length into size, and the rest is cut off.
    uLongf size = compressBound(data.size());
    std::string stream(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
                  reinterpret_cast<const Bytef*>(data.data()), data.size(), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    stream.resize(size);
    return RawChunk(static_cast<uint32_t>(stream.size()), static_cast<uint32_t>(data.size()),
                    stream);
}

// The lengths are written as given and not checked against the stream.
std::string RawChunk(uint32_t stored, uint32_t original, const std::string& stream) {
    return Le32(stored) + Le32(original) + stream;
}

std::string DictionaryStream(const std::string& data) {
    z_stream z{};
    deflateInit(&z, 6);
    const std::string dict = "dictionary words";
    // For a zlib stream the dictionary must be set after deflateInit and before the first deflate
    // call.
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dict.data()),
                         static_cast<uInt>(dict.size()));
    std::string out(compressBound(data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

CPackage::Run CPackage::Add(const std::string& data, size_t chunkSize) {
    std::string chunks;
    // With the default size, 250000 bytes give chunks of 102400, 102400 and 45200. Empty data
    // gives no chunk and a run of length 0.
    for (size_t i = 0; i < data.size(); i += chunkSize) chunks += Chunk(data.substr(i, chunkSize));
    return AddRaw(chunks);
}

CPackage::Run CPackage::AddRaw(const std::string& chunks) {
    // The offset is the size before appending, so this must come before the bytes are added.
    Run run{static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(chunks.size())};
    bytes += chunks;
    return run;
}

std::shared_ptr<CFileItem> FileEntry(const std::string& folder, const std::string& name,
                                     const std::string& package, CPackage::Run run,
                                     uint32_t fileSize, uint16_t partIndex, uint16_t moreParts) {
    auto item = std::make_shared<CFileItem>();
    item->m_bDirectory = 0;
    item->m_strFolder = folder;
    item->m_strName = name;
    item->m_strPackage = package;
    item->m_dwPartOffset = run.offset;
    item->m_dwPartLength = run.length;
    item->m_dwFileSize = fileSize;
    item->m_wPartIndex = partIndex;
    item->m_wMoreParts = moreParts;
    return item;
}

std::shared_ptr<CFileItem> FolderEntry(const std::string& folder, const std::string& name) {
    auto item = std::make_shared<CFileItem>();
    item->m_bDirectory = 1;
    item->m_strFolder = folder;
    item->m_strName = name;
    return item;
}

std::shared_ptr<CCompressItem> PackageEntry(const std::string& folder, const std::string& name,
                                            uint32_t size) {
    auto item = std::make_shared<CCompressItem>();
    item->m_strFolder = folder;
    item->m_strName = name;
    item->m_status.m_size = size;
    return item;
}

}  // namespace testing_support
