#pragma once
// A local file being written by a download. Every write is checked, so that a full
// disk ends the download as a failure instead of leaving a short file reported whole.
//
// Two ways to create it: in place (the file is replaced at once and keeps whatever
// was written), or replacing atomically (the bytes go to a temporary file in the same
// folder, which becomes the target only at Commit; until then the old file stays).

#include <string>
#include <string_view>

#include "platform/os/ScopedFd.h"

namespace net {

class COutputFile {
public:
    COutputFile() = default;
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Creates or truncates `path` (a launcher path, converted through os::FsPath).
    bool CreateInPlace(const std::string& path);
    // Creates a temporary file beside `path`; Commit renames it over `path`.
    bool CreateReplacing(const std::string& path);

    bool IsOpen() const { return m_fd.IsOpen(); }
    bool Write(const char* data, size_t size);

    // Ends the file: an in-place file is closed; a replacing one is flushed to disk and
    // renamed over its target. False when any write, the close or the rename failed.
    bool Commit();
    // Ends the file without keeping a temporary one (an in-place file stays as written).
    void Abandon();

private:
    os::CScopedFd m_fd;
    bool m_bFailed = false;
    std::string m_strTarget;  // the local path of the target
    std::string m_strTemp;    // the temporary file of a replacing write, else empty
};

}  // namespace net
