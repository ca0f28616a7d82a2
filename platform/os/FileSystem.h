#pragma once
// Files and their status, and the one place where a path meets the file system.
//
// Paths that come from the publisher's data use backslashes and were made on a
// case-insensitive file system. FsPath turns such a path into the local one: every
// "\" becomes "/", and each component that does not exist in the spelling given is
// looked up case-insensitively; components that exist in no spelling keep theirs, so
// a new file takes the name it was given.

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// The desktop file attribute bits, as the publisher's catalogues store them.
inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Backslashes to slashes, nothing else.
std::string ToLocalPath(std::string_view path);

// ToLocalPath plus the case-insensitive resolution of existing components.
std::string FsPath(std::string_view path);

// True when the path names a file that can be opened for reading; a folder cannot.
bool CanOpenForReading(const std::string& path);

bool GetFileSize(const std::string& path, uint64_t& size);

// A file's times (seconds since 1970, UTC), size and attribute byte.
struct CFileStatus {
    int64_t m_ctime = 0;  // creation time where the file system records it, else the change time
    int64_t m_mtime = 0;
    int64_t m_atime = 0;
    uint64_t m_size = 0;
    uint8_t m_attribute = 0;
};

bool GetStatus(const std::string& path, CFileStatus& status);

// Gives a file the modification and access times of `status` (a time of 0 is not
// applied; creation times cannot be set here and are ignored), then its attribute.
bool SetStatus(const std::string& path, const CFileStatus& status);
// The same for a file just made at `localPath` (already through FsPath), which has no
// extended attribute yet: nothing to resolve and nothing to remove.
bool SetNewFileStatus(const std::string& localPath, const CFileStatus& status);

// Read-only is the absence of the owner's write bit; hidden, system and archive are kept
// in the user.DOSATTRIB extended attribute where the file system has them. A file with
// none of the bits reads as FILE_ATTRIBUTE_NORMAL. INVALID_FILE_ATTRIBUTES when missing.
uint32_t GetFileAttributes(const std::string& path);
bool SetFileAttributes(const std::string& path, uint32_t attributes);

// One folder (its parent must exist). False when it could not be made or already exists.
bool CreateDirectory(const std::string& path);
bool DeleteFile(const std::string& path);

// Whole-file read; false when the path cannot be opened for reading.
bool ReadFile(const std::string& path, std::string& contents);

// Replaces `path` with `contents` atomically: a temporary file in the same folder is
// written, flushed to disk and renamed over the target, keeping the target's
// permission bits. On failure the temporary file is removed and the target untouched.
bool WriteFileAtomic(const std::string& path, std::string_view contents);

}  // namespace os
