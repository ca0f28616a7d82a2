#pragma once
// Lays package chunks into package files of at most a given size. A file's chunks
// form one run (a part) per package it touches: when the next chunk does not fit in
// the current package, that package is closed and the file goes on as a new part in
// the next one. An empty file gets a part of length 0 in the current package, since
// the launcher opens the package named by every file entry.
//
// Each package is written under a temporary name, flushed to disk and then given its
// final name (by CPackageCloser, while the next package is written). The name carries
// the CRC-32 of its bytes: a release never reuses the name of a package with other
// content, so a launcher never takes a package left over in its temp folder from
// another release for a complete download of this one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/ScopedFd.h"
#include "tools/pack/PackageCloser.h"

namespace pack {

class CPackageWriter {
public:
    struct CPart {
        uint32_t m_nPackage;  // index into Packages()
        uint32_t m_nOffset;
        uint32_t m_nLength;

        bool operator==(const CPart&) const = default;
    };
    struct CPackage {
        std::string m_strName;
        uint32_t m_nSize = 0;
    };

    // `folder` is the local package folder, ending with "/"; it must exist.
    CPackageWriter(std::string folder, uint32_t packageSize);
    // Removes every package file written, unless Keep was called.
    ~CPackageWriter();
    CPackageWriter(const CPackageWriter&) = delete;
    CPackageWriter& operator=(const CPackageWriter&) = delete;

    void BeginFile();
    bool AddChunk(const uint8_t* data, size_t size, uint32_t crc);
    // How many parts the file begun last has so far.
    size_t CurrentParts() const { return m_parts.size(); }
    // The parts of the file begun last, in part order.
    bool EndFile(std::vector<CPart>& parts);
    // Closes the last package and makes the names durable.
    bool Finish();
    // The release is complete: the package files stay.
    void Keep() { m_bKeep = true; }

    const std::vector<CPackage>& Packages() const { return m_packages; }
    const std::string& Error() const { return m_strError; }

private:
    bool OpenPackage();
    bool ClosePackage();
    bool Fail(const std::string& what);
    // Takes over the closer's error once it has seen one.
    bool CloserFailed();
    std::string TempName(size_t index) const;

    std::string m_strFolder;
    uint32_t m_nPackageSize;
    std::vector<CPackage> m_packages;
    std::vector<std::string> m_written;  // local paths, for the clean-up after a failure
    os::CScopedFd m_fd;
    uint32_t m_nCrc = 0;
    uint32_t m_nWrittenBack = 0;  // bytes of the current package handed to the disk
    bool m_bKeep = false;
    std::vector<CPart> m_parts;
    bool m_bPartOpen = false;
    std::string m_strError;
    CPackageCloser m_closer;  // flushes and renames the closed packages
};

}  // namespace pack
