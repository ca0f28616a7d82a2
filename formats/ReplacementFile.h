#pragma once
// A file rebuilt beside the one it replaces: the bytes go to a temporary file in the
// target's folder, and only Commit renames it over the target. Until then the
// installed file stays as it was, and a process killed meanwhile leaves it so.
//
// Where the file system allows, the temporary file has no name until Commit (a killed
// process leaves nothing behind); elsewhere it is a hidden name beside the target,
// removed when the file is abandoned.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

class CReplacementFile {
public:
    // `allowUnnamed` false always uses the named form (for file systems known to lack
    // the other, and to test both).
    explicit CReplacementFile(bool allowUnnamed = true) : m_bAllowUnnamed(allowUnnamed) {}
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    // `target` is a local path (already through os::FsPath). On failure `error`
    // describes the cause.
    bool Create(const std::string& target, std::string& error);
    // The bytes start on their way to the disk every kWriteBackStep bytes, and with
    // StartWriteBack once the file is whole, so that the sync before Commit finds
    // little left to wait for.
    static constexpr uint64_t kWriteBackStep = 4u << 20;
    bool Write(const void* data, size_t size, std::string& error);
    // The errno of the last failed Write.
    int WriteError() const { return m_nWriteError; }
    // Drops whatever a failed Write left past Size(), so that the bytes can be written
    // again.
    bool Rewind();
    void StartWriteBack();
    uint64_t Size() const { return m_nSize; }
    // Makes the bytes written so far durable, so that a power cut after Commit finds the
    // new file whole. One sync of the file system that holds the file (`wholeFileSystem`)
    // covers every file written there: a batch of replacements on one file system needs
    // it for one of them only. The file system's identity is FileSystem().
    bool Sync(bool wholeFileSystem, std::string& error);
    uint64_t FileSystem() const;
    // The new file's descriptor until Commit or Abandon, -1 after.
    int Descriptor() const { return m_fd; }
    // Puts the new file in place of the target. It takes the target's permission bits,
    // or for a new target those of a plain creation, executable when the bytes begin
    // as a program (os::ReplacementMode).
    bool Commit(std::string& error);
    // Drops the new bytes; the target is untouched.
    void Abandon();

private:
    bool CreateNamed(std::string& error);
    void TakeCreatedStatus();
    bool CloseCommitted(std::string& error);
    std::string UniqueName() const;

    std::string m_strTarget;
    std::string m_strFolder;
    std::string m_strTempName;  // the named form only, until Commit
    int m_fd = -1;
    bool m_bAllowUnnamed = true;
    bool m_bUnnamed = false;
    uint64_t m_nSize = 0;
    int m_nWriteError = 0;
    uint64_t m_nWriteBackAt = 0;  // m_nSize when write-back was last started
    std::string m_strHead;  // the first bytes written, for the new file's mode

    // The new file's file system and bits as made, once m_bCreatedStatus says they were read.
    bool m_bCreatedStatus = false;
    uint64_t m_nDevice = 0;
    mode_t m_nCreatedMode = 0;
};
